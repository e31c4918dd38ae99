// The page: hands dropped or picked files to the worker, lists what comes
// back (a download link, or the message the program shows), and plays and
// draws each sound after decoding it with the converter's own decoders.
(function () {
  'use strict';

  // From a Blob URL, since a page opened from disk may not start a worker
  // from a script file.
  const workerUrl = URL.createObjectURL(
      new Blob(['(' + quorvelWorkerCode.toString() + ')();'], { type: 'text/javascript' }));
  const worker = new Worker(workerUrl);

  const command = document.querySelector('select[name="command"]');
  const drop = document.getElementById('drop');
  const picker = document.getElementById('picker');
  const progress = document.getElementById('progress');
  const results = document.getElementById('results');
  const actions = document.getElementById('actions');

  // What the tests and anyone curious can look at.
  const state = { converted: [], lastPlayed: null, audioContext: null, busy: 0 };
  window.quorvelPage = state;

  const pendingItems = new Map();
  const pendingDecodes = new Map();
  let nextId = 1;

  function element(tag, attributes, ...children) {
    const made = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {}))
      made.setAttribute(name, value);
    for (const child of children)
      made.append(child);
    return made;
  }

  function fieldsTable(fields) {
    if (!fields || fields.error)
      return element('p', { class: 'message' }, fields ? fields.error : '');
    const rows = [
      ['channels', fields.channels], ['rate', fields.sampleRate + ' Hz'],
      ['bits', fields.bits], ['encoding', fields.encoding],
      ['block alignment', fields.blockAlign], ['samples', fields.frames],
      ['duration', fields.seconds.toFixed(3) + ' s'],
    ];
    return element('table', { class: 'fields' },
                   ...rows.map(([name, value]) =>
                       element('tr', {}, element('th', {}, name), element('td', {}, String(value)))));
  }

  function decode(name, blob) {
    const key = nextId++;
    return new Promise((resolve) => {
      pendingDecodes.set(key, resolve);
      worker.postMessage({ type: 'decode', key, name, blob });
    });
  }

  // Min and max of each column; samples at full scale are drawn in red, so
  // that clipping shows at a glance, and silence is a flat line.
  function drawWaveform(canvas, decoded) {
    const width = canvas.width = canvas.clientWidth || 600;
    const height = canvas.height = 80;
    const context = canvas.getContext('2d');
    context.fillStyle = '#f4f4f4';
    context.fillRect(0, 0, width, height);
    const { samples, channels } = decoded;
    const frames = samples.length / channels;
    context.fillStyle = '#2a6';
    context.fillRect(0, height / 2, width, 1);
    for (let x = 0; x < width; x++) {
      const first = Math.floor(x * frames / width), last = Math.floor((x + 1) * frames / width);
      let low = 0, high = 0;
      for (let i = first * channels; i < last * channels; i++) {
        low = Math.min(low, samples[i]);
        high = Math.max(high, samples[i]);
      }
      const clipped = high >= 32767 || low <= -32768;
      context.fillStyle = clipped ? '#d22' : '#2a6';
      const top = height / 2 - (high / 32768) * (height / 2);
      const bottom = height / 2 - (low / 32768) * (height / 2);
      context.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }

  function play(decoded) {
    if (!state.audioContext)
      state.audioContext = new AudioContext();
    const context = state.audioContext;
    const frames = decoded.samples.length / decoded.channels;
    const buffer = context.createBuffer(decoded.channels, Math.max(frames, 1), decoded.sampleRate);
    for (let c = 0; c < decoded.channels; c++) {
      const data = buffer.getChannelData(c);
      for (let i = 0; i < frames; i++)
        data[i] = decoded.samples[i * decoded.channels + c] / 32768;
    }
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    context.resume();
    source.start();
    let peak = 0;
    for (const sample of decoded.samples)
      peak = Math.max(peak, Math.abs(sample));
    state.lastPlayed = { channels: decoded.channels, sampleRate: decoded.sampleRate,
                         frames, peak, bufferLength: buffer.length };
  }

  // A sound of the list: its fields, its waveform, and a button to play it.
  function soundView(title, name, blob, fields) {
    const canvas = element('canvas', { class: 'waveform' });
    const button = element('button', { type: 'button', class: 'play' }, 'Play');
    const view = element('div', { class: 'sound' }, element('h3', {}, title), fieldsTable(fields),
                         canvas, button);
    let decoded = null;
    const ready = () => decoded ? Promise.resolve(decoded) : decode(name, blob).then((result) => {
      if (result.message) {
        view.append(element('p', { class: 'message' }, result.message));
        return null;
      }
      decoded = result;
      drawWaveform(canvas, decoded);
      canvas.dataset.drawn = 'yes';
      return decoded;
    });
    button.addEventListener('click', () => ready().then((result) => result && play(result)));
    // Small sounds are drawn at once; large ones when first played.
    if (fields && !fields.error && blob.size < (8 << 20))
      ready();
    return view;
  }

  function showResult(result) {
    const item = pendingItems.get(result.id);
    pendingItems.delete(result.id);
    const entry = item.entry;
    entry.classList.remove('pending');
    entry.textContent = '';
    entry.append(element('h2', { class: 'name' }, result.name));
    if (result.message !== undefined) {
      entry.classList.add('refused');
      entry.append(element('p', { class: 'message' }, result.message));
      if (result.input && !result.input.error)
        entry.append(element('div', { class: 'sounds' },
                             soundView(result.name, result.name, item.file, result.input)));
      return;
    }
    const link = element('a', { download: result.outputName, href: URL.createObjectURL(result.blob),
                                class: 'download' }, 'Download ' + result.outputName);
    entry.classList.add('converted');
    entry.append(link, element('div', { class: 'sounds' },
        soundView(result.name, result.name, item.file, result.input),
        soundView(result.outputName, result.outputName, result.blob, result.output)));
    state.converted.push({ name: result.outputName, blob: result.blob });
    actions.hidden = false;
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'result') {
      showResult(message);
    } else if (message.type === 'progress') {
      progress.hidden = false;
      progress.max = message.total;
      progress.value = message.done;
    } else if (message.type === 'done') {
      state.busy--;
      progress.hidden = true;
    } else if (message.type === 'decoded') {
      pendingDecodes.get(message.key)(message);
      pendingDecodes.delete(message.key);
    }
  };

  function convertFiles(fileList) {
    const items = [];
    for (const file of fileList) {
      const id = nextId++;
      const entry = element('li', { class: 'pending' }, file.name + ': converting...');
      results.append(entry);
      pendingItems.set(id, { file, entry });
      items.push({ id, name: file.name, file });
    }
    if (items.length === 0)
      return;
    state.busy++;
    worker.postMessage({ type: 'convert', command: command.value, items });
  }

  picker.addEventListener('change', () => {
    convertFiles(picker.files);
    picker.value = '';
  });
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    convertFiles(event.dataTransfer.files);
  });

  document.getElementById('download-all').addEventListener('click', async () => {
    // Two sounds of one name both go in, the second as "door (1).cau", as
    // a browser names a second download.
    const entries = {};
    for (const { name, blob } of state.converted) {
      const dot = name.lastIndexOf('.');
      let unique = name;
      for (let n = 1; unique in entries; ++n)
        unique = name.slice(0, dot) + ' (' + n + ')' + name.slice(dot);
      entries[unique] = new Uint8Array(await blob.arrayBuffer());
    }
    // Stored, not deflated: the sounds barely shrink, and it is fast.
    const zipped = fflate.zipSync(entries, { level: 0 });
    const link = element('a', { download: 'quorvel-sounds.zip',
                                href: URL.createObjectURL(new Blob([zipped])) });
    document.body.append(link);
    link.click();
    link.remove();
    state.lastZip = zipped;
  });
})();
