// The page: hands dropped or picked files to the worker, lists what comes
// back (a download link, or the message the program shows), and plays and
// draws each sound after decoding it with the converter's own decoders.
(function () {
  'use strict';

  // From a Blob URL, since a page opened from disk may not start a worker
  // from a script file.
  const workerUrl = URL.createObjectURL(
      new Blob(['(' + quorvelWorkerCode.toString() + ')();'], { type: 'text/javascript' }));
  // The converter, compiled once here for every worker: the page loaded
  // its bytes in hex with the worker's code.
  const wasmBytes = new Uint8Array(quorvelWasmHex.length / 2);
  for (let i = 0; i < wasmBytes.length; i++)
    wasmBytes[i] = parseInt(quorvelWasmHex.substr(2 * i, 2), 16);
  const compiledConverter = WebAssembly.compile(wasmBytes);
  // Clear ends a conversion that is running by ending its worker, and
  // starts another.
  let worker = null;

  // A worker of the converter, handed the compiled converter first.
  function newWorker() {
    const started = new Worker(workerUrl);
    compiledConverter.then((module) => started.postMessage({ type: 'compiled', module }));
    return started;
  }

  const command = document.querySelector('select[name="command"]');
  // --adpcm --fast, --mono and --rate, beside the command they go with.
  const fastChoice = document.querySelector('input[name="fast"]');
  const monoChoice = document.querySelector('input[name="mono"]');
  const rateChoice = document.querySelector('select[name="rate"]');
  function chosenOptions(chosen) {
    const readsSamples = chosen === 'adpcm' || chosen === 'pcm16';
    return { fast: chosen === 'adpcm' && fastChoice.checked,
             mono: readsSamples && monoChoice.checked,
             rate: readsSamples ? Number(rateChoice.value) : 0 };
  }
  const drop = document.getElementById('drop');
  const picker = document.getElementById('picker');
  const progress = document.getElementById('progress');
  const results = document.getElementById('results');
  const actions = document.getElementById('actions');
  const downloadAll = document.getElementById('download-all');
  const summary = document.getElementById('summary');
  const refusedFilter = document.getElementById('refused-filter');
  const onlyRefused = document.getElementById('only-refused');
  const modeHelp = document.getElementById('mode-help');

  const MODE_HELP = {
    adpcm: 'Makes any .wav or .ogg game-ready in the game\'s compressed format, IMA ADPCM: a ' +
           'quarter of the size. The usual choice.',
    pcm16: 'Makes any .wav or .ogg game-ready as 16-bit PCM: the exact samples, four times the size ' +
           'of adpcm.',
    plain: 'Gives a .wav that is already in the game\'s format a .cau header, its sound ' +
           'unchanged, as quorvel.exe does with a dropped file.',
    wav: 'Turns .cau files back into .wav files, to listen to them or edit them.',
  };

  // What the tests and anyone curious can look at.
  const state = { converted: [], urls: [], lastPlayed: null, audioContext: null, busy: 0,
                  encoders: [], lastProgress: null, lastEncoded: null, playing: null,
                  refused: 0, pending: 0, workersStarted: 0, soundsPlaying: 0,
                  lastDescribed: null, mostFilesAtOnce: 0, workersReplaced: 0,
                  clippedFiles: 0, clippedSamples: 0 };
  window.quorvelPage = state;

  // Past a point, more workers only take memory: each holds the converter.
  const MOST_ENCODERS = 16;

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

  // Min and max of each column, from the stretches the worker measured;
  // samples at full scale are drawn in red, so that clipping shows at a
  // glance, and silence is a flat line. True where any sample clipped.
  function drawWaveform(canvas, decoded) {
    const width = canvas.width = canvas.clientWidth || 600;
    const height = canvas.height = 80;
    const context = canvas.getContext('2d');
    context.fillStyle = '#f4f4f4';
    context.fillRect(0, 0, width, height);
    const columns = decoded.columns, stretches = columns.length / 2;
    let anyClipped = false;
    context.fillStyle = '#2a6';
    context.fillRect(0, height / 2, width, 1);
    for (let x = 0; x < width; x++) {
      const first = Math.floor(x * stretches / width);
      const last = Math.max(first + 1, Math.floor((x + 1) * stretches / width));
      let low = 0, high = 0;
      for (let i = first; i < last && i < stretches; i++) {
        low = Math.min(low, columns[2 * i]);
        high = Math.max(high, columns[2 * i + 1]);
      }
      const clipped = high >= 32767 || low <= -32768;
      anyClipped = anyClipped || clipped;
      context.fillStyle = clipped ? '#d22' : '#2a6';
      const top = height / 2 - (high / 32768) * (height / 2);
      const bottom = height / 2 - (low / 32768) * (height / 2);
      context.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
    return anyClipped;
  }

  // A file's size as people read it.
  function sizeText(bytes) {
    if (bytes < 1024)
      return `${bytes} bytes`;
    if (bytes < 1024 * 1024)
      return `${(bytes / 1024).toFixed(1)} KB`;
    return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  }

  // Stops the sound that is playing, if one is: one sound at a time.
  function stopPlaying() {
    const playing = state.playing;
    if (!playing)
      return;
    state.playing = null;
    playing.button.textContent = 'Play';
    playing.source.stop();
  }

  // Plays a decoded sound, its button turned into Stop meanwhile. Its
  // buffer is made once, from the floats the worker made, and kept for
  // playing again.
  function play(decoded, button) {
    stopPlaying();
    if (!state.audioContext)
      state.audioContext = new AudioContext();
    const context = state.audioContext;
    if (!decoded.buffer) {
      decoded.buffer = context.createBuffer(decoded.channels, decoded.data[0].length,
                                            decoded.playRate);
      decoded.data.forEach((channel, c) => decoded.buffer.copyToChannel(channel, c));
      decoded.data = null;
    }
    const source = context.createBufferSource();
    source.buffer = decoded.buffer;
    source.connect(context.destination);
    context.resume();
    source.start();
    const playing = { source, button };
    state.playing = playing;
    state.soundsPlaying++;
    button.textContent = 'Stop';
    source.onended = () => {
      state.soundsPlaying--;
      if (state.playing === playing) {
        state.playing = null;
        button.textContent = 'Play';
      }
    };
    state.lastPlayed = { channels: decoded.channels, sampleRate: decoded.sampleRate,
                         playRate: decoded.playRate, frames: decoded.frames,
                         peak: decoded.peak, bufferLength: decoded.buffer.length };
  }

  // How many files are converted, refused and still to come, and what the
  // rate choice clipped, as the program's last line says it.
  function showSummary() {
    const parts = [`${state.converted.length} converted`, `${state.refused} refused`];
    if (state.pending > 0)
      parts.push(`${state.pending} to go`);
    const count = (n, what) => `${n} ${what}${n === 1 ? '' : 's'}`;
    summary.textContent = parts.join(', ') +
        (state.clippedFiles > 0
          ? `; the rate clipped ${count(state.clippedSamples, 'sample')} at full scale, in ` +
            count(state.clippedFiles, 'file')
          : '');
    refusedFilter.hidden = state.refused === 0;
  }

  // A sound of an entry, in two parts: on the entry's line its size and a
  // button to play it, and among the details its fields and its waveform.
  // It is decoded when first played or its details are first opened, so
  // that a list of hundreds decodes only what is asked for.
  // shownSize, where given, is the size shown: the file's own, where the
  // browser decoded it into the blob the converter reads.
  function soundView(title, name, blob, fields, entry, shownSize = blob.size) {
    const canvas = element('canvas', { class: 'waveform' });
    const button = element('button', { type: 'button', class: 'play',
                                       'aria-label': 'Play the ' + title.toLowerCase() }, 'Play');
    const line = element('span', { class: 'part' },
                         element('span', { class: 'size' }, sizeText(shownSize)), ' ', button);
    const detail = element('div', { class: 'sound' }, element('h3', {}, title),
                           fieldsTable(fields), canvas);
    const readable = fields && !fields.error;
    if (!readable)
      button.disabled = true;
    let decoded = null;
    const ready = () => decoded ? Promise.resolve(decoded) : decode(name, blob).then((result) => {
      if (result.message) {
        detail.append(element('p', { class: 'message' }, result.message));
        return null;
      }
      decoded = result;
      if (decoded.playRate !== decoded.sampleRate)
        entry.append(element('p', { class: 'note' },
            `Web Audio cannot play ${decoded.sampleRate} Hz: it is played at ` +
            `${decoded.playRate} Hz, for listening only. The download is untouched.`));
      return decoded;
    });
    button.addEventListener('click', () => {
      if (state.playing && state.playing.button === button) {
        stopPlaying();
        return;
      }
      ready().then((result) => result && play(result, button));
    });
    // Drawn once, when the details are open and the sound decoded.
    const draw = () => {
      if (!readable || canvas.dataset.drawn)
        return;
      canvas.dataset.drawn = 'pending';
      ready().then((result) => {
        if (!result)
          return;
        if (drawWaveform(canvas, result))
          canvas.after(element('p', { class: 'legend' },
                               'Red: peaks at full scale, where the sound is clipped.'));
        canvas.dataset.drawn = 'yes';
      });
    };
    return { line, detail, draw };
  }

  // An entry's one line: the file's name, then its sounds' parts, then
  // what else is given (a download link), and a button that opens the
  // sounds' details below the line.
  function entryLine(entry, name, views, ...more) {
    const sounds = element('div', { class: 'sounds', hidden: '' }, ...views.map((v) => v.detail));
    const details = element('button', { type: 'button', class: 'details',
                                        'aria-expanded': 'false' }, 'Details');
    details.addEventListener('click', () => {
      const open = sounds.hidden;
      sounds.hidden = !open;
      details.setAttribute('aria-expanded', String(open));
      details.textContent = open ? 'Hide details' : 'Details';
      if (open)
        views.forEach((view) => view.draw());
    });
    const parts = [];
    views.forEach((view, i) => parts.push(i === 0 ? '' : '\u2192 ', view.line, ' '));
    entry.append(element('div', { class: 'line' },
                         element('h2', { class: 'name', tabindex: '-1' }, name), ' ',
                         ...parts, ...more, ' ', details),
                 sounds);
  }

  function showResult(result) {
    const item = pendingItems.get(result.id);
    if (!item)
      return;
    pendingItems.delete(result.id);
    state.pending--;
    state.lastDescribed = result.input;
    const entry = item.entry;
    // The entry of a file converted anyway keeps the focus that its button had.
    const hadFocus = entry.contains(document.activeElement);
    entry.classList.remove('pending');
    entry.textContent = '';
    const shownName = item.shownName || result.name;
    if (result.message !== undefined) {
      state.refused++;
      showSummary();
      entry.classList.add('refused');
      const readable = result.input && !result.input.error;
      if (readable)
        entryLine(entry, shownName, [soundView('Original', result.name, item.file, result.input,
                                               entry, item.givenSize)]);
      else
        entry.append(element('div', { class: 'line' },
                             element('h2', { class: 'name', tabindex: '-1' }, shownName)));
      entry.querySelector('.line').after(element('p', { class: 'message' }, result.message));
      // What the plain drop turns away, the commands may take: they read
      // every format that the fields describe.
      if (item.command === 'plain' && readable) {
        const retry = element('p', { class: 'retry' }, 'Convert it anyway: ');
        for (const other of ['pcm16', 'adpcm']) {
          const button = element('button', { type: 'button', class: 'retry-' + other },
                                 'as ' + other);
          button.addEventListener('click', () => {
            state.refused--;
            entry.classList.remove('refused');
            convertFiles([item.file], other, entry);
          });
          retry.append(button, ' ');
        }
        entry.querySelector('.message').after(retry);
      }
    } else {
      const link = element('a', { download: result.outputName, href: keptUrl(result.blob),
                                  class: 'download' }, 'Download ' + result.outputName);
      entry.classList.add('converted');
      entryLine(entry, shownName,
                [soundView('Original', result.name, item.file, result.input, entry, item.givenSize),
                 soundView('Converted', result.outputName, result.blob, result.output, entry)],
                link);
      state.converted.push({ name: result.outputName, blob: result.blob });
      if (result.clipped > 0) {
        state.clippedFiles++;
        state.clippedSamples += result.clipped;
      }
      downloadAll.hidden = false;
      showSummary();
    }
    if (hadFocus)
      entry.querySelector('.name').focus();
  }

  // A blob URL that Clear revokes again, so that the browser lets go of the
  // sound behind it.
  function keptUrl(blob) {
    const url = URL.createObjectURL(blob);
    state.urls.push(url);
    return url;
  }

  function onWorkerMessage(event) {
    const message = event.data;
    if (message.type === 'result') {
      showResult(message);
    } else if (message.type === 'progress') {
      // Several files are encoded at once: the bar follows the one whose
      // result comes next, each entry its own file.
      if (pendingItems.keys().next().value === message.id) {
        progress.hidden = false;
        progress.max = message.total;
        progress.value = message.done;
      }
      const item = pendingItems.get(message.id);
      const percent = Math.floor(100 * message.done / message.total);
      if (item)
        item.entry.textContent = `${item.file.name}: converting... ${percent}%`;
      state.lastProgress = percent;
    } else if (message.type === 'want-encoders') {
      const count = startEncoders();
      // The encoders take a moment to start: say so rather than show a bar
      // that stands still.
      for (const item of pendingItems.values())
        if (count > 1 && !/%$/.test(item.entry.textContent)) {
          item.entry.textContent = `${item.file.name}: starting ${count} encoders...`;
          break;
        }
    } else if (message.type === 'encoded') {
      state.lastEncoded = { encoders: message.encoders, stretches: message.stretches };
      state.mostFilesAtOnce = message.mostFilesAtOnce;
    } else if (message.type === 'failed') {
      replaceWorker(message.id, message.error);
    } else if (message.type === 'done') {
      state.busy--;
      progress.hidden = true;
    } else if (message.type === 'decoded') {
      const resolve = pendingDecodes.get(message.key);
      pendingDecodes.delete(message.key);
      if (resolve)
        resolve(message);
    }
  }

  function startWorker() {
    worker = newWorker();
    worker.onmessage = onWorkerMessage;
    // An error that no code of the worker caught, as when the browser
    // ends a worker that ran out of memory.
    worker.onerror = (event) => {
      event.preventDefault();
      const first = pendingItems.keys().next();
      if (!first.done)
        replaceWorker(first.value, String(event.message));
    };
    state.workersStarted++;
  }
  startWorker();

  // What a file's line says where the converter itself stopped on it, by
  // what stopped it.
  function failureMessage(name, error) {
    if (/NotFoundError|NotReadableError|SecurityError/.test(error))
      return 'Could not be read.';
    if (/Aborted|memory|Cannot enlarge|allocat/i.test(error) && !/out of bounds/.test(error))
      return 'Too long for the page\'s memory.';
    if (/\.og[ga]$/i.test(name))
      return 'Not an Ogg Vorbis sound, or a damaged one: Quorvel reads .ogg files of Vorbis.';
    return 'Could not be converted here: the page stopped on it (' + error + ').';
  }

  // The worker stopped on the file of id: its line says why, the worker
  // and its encoders are replaced, and the files after it go on in a new
  // one, batch by batch as they came.
  function replaceWorker(id, error) {
    const failed = pendingItems.get(id);
    if (failed)
      showResult({ id, name: failed.file.name, input: null,
                   message: failureMessage(failed.file.name, error) });
    worker.terminate();
    for (const encoder of state.encoders)
      encoder.terminate();
    state.encoders = [];
    state.busy = 0;
    progress.hidden = true;
    state.workersReplaced++;
    startWorker();
    const batches = [];
    for (const [key, item] of pendingItems) {
      const last = batches[batches.length - 1];
      if (!last || last.command !== item.command || last.options !== item.options)
        batches.push({ type: 'convert', command: item.command, options: item.options, items: [] });
      batches[batches.length - 1].items.push({ id: key, name: item.file.name, file: item.file });
    }
    for (const batch of batches) {
      state.busy++;
      worker.postMessage(batch);
    }
  }

  // The encoders that share a long --adpcm, one a core, started when the
  // worker first asks: each is the worker's own script, and talks with the
  // worker through a port of its own.
  function startEncoders() {
    const cores = Math.min(navigator.hardwareConcurrency || 1, MOST_ENCODERS);
    const ports = [];
    for (let i = 0; cores > 1 && i < cores; i++) {
      const encoder = newWorker();
      const channel = new MessageChannel();
      encoder.postMessage({ type: 'encoder', port: channel.port2 }, [channel.port2]);
      state.encoders.push(encoder);
      ports.push(channel.port1);
    }
    worker.postMessage({ type: 'encoders', ports }, ports);
    return ports.length;
  }

  // Converts the files with chosen (the choice on the page unless given);
  // reuse is an entry of the list to show the one file's result in.
  // Sounds that the converter does not read but the browser decodes: for
  // pcm16 and adpcm they are decoded here, at their own rate, into a 16-bit
  // wave file that the converter takes.
  const BROWSER_DECODED = /\.(flac|mp3|opus|oga|m4a|aac|webm)$/i;

  // The rate a FLAC, MP3 or Ogg Vorbis stream was made at, read from its
  // first header; Opus and the rest decode at 48000 Hz. Only an MP3 is
  // searched for a frame: the bytes of an Ogg page of Opus can look like
  // one (a false MPEG header gave a song 16000 Hz).
  function nativeRate(bytes, name) {
    const text = (at, length) => String.fromCharCode(...bytes.subarray(at, at + length));
    const word = (at) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                         (bytes[at + 3] << 24);
    if (text(0, 4) === 'fLaC' && bytes.length > 21)
      return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
    if (text(0, 4) === 'OggS' && bytes.length > 27) {
      // The first page holds one packet: the stream's identification.
      const packet = 27 + bytes[26];
      if (text(packet, 7) === '\x01vorbis' && bytes.length > packet + 16)
        return word(packet + 12) >>> 0;
      return 48000;
    }
    const id3 = text(0, 3) === 'ID3';
    if (!id3 && !/\.mp3$/i.test(name))
      return 48000;
    let at = 0;
    if (id3 && bytes.length > 10)
      at = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
    for (; at + 3 < bytes.length && at < (1 << 20); at++) {
      if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0)
        continue;
      const version = (bytes[at + 1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
      const index = (bytes[at + 2] >> 2) & 3;
      if (version === 1 || index === 3)
        continue;
      const base = [44100, 48000, 32000][index];
      return version === 3 ? base : version === 2 ? base / 2 : base / 4;
    }
    return 48000;
  }

  // The bytes of a canonical 16-bit PCM wave file of an AudioBuffer.
  function waveOf(buffer) {
    const channels = buffer.numberOfChannels, frames = buffer.length;
    const bytes = new DataView(new ArrayBuffer(44 + frames * channels * 2));
    const tag = (at, text) => [...text].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
    tag(0, 'RIFF');
    bytes.setUint32(4, 36 + frames * channels * 2, true);
    tag(8, 'WAVEfmt ');
    bytes.setUint32(16, 16, true);
    bytes.setUint16(20, 1, true);
    bytes.setUint16(22, channels, true);
    bytes.setUint32(24, buffer.sampleRate, true);
    bytes.setUint32(28, buffer.sampleRate * channels * 2, true);
    bytes.setUint16(32, channels * 2, true);
    bytes.setUint16(34, 16, true);
    tag(36, 'data');
    bytes.setUint32(40, frames * channels * 2, true);
    const data = [];
    for (let c = 0; c < channels; c++)
      data.push(buffer.getChannelData(c));
    for (let i = 0, at = 44; i < frames; i++)
      for (let c = 0; c < channels; c++, at += 2)
        bytes.setInt16(at, Math.max(-32768, Math.min(32767, Math.round(data[c][i] * 32768))), true);
    return bytes.buffer;
  }

  // file as a wave file that the converter reads, or file itself where the
  // browser cannot decode it (the converter then says what it reads).
  // True where bytes are an Ogg stream whose first packet is Opus's, which
  // the browser decodes and the converter does not, whatever the name.
  function isOggOpus(bytes) {
    if (bytes.length < 36 || String.fromCharCode(...bytes.subarray(0, 4)) !== 'OggS')
      return false;
    const packet = 27 + bytes[26];
    return String.fromCharCode(...bytes.subarray(packet, packet + 8)) === 'OpusHead';
  }

  async function asConverterReads(file, chosen) {
    if (chosen !== 'pcm16' && chosen !== 'adpcm')
      return file;
    if (!BROWSER_DECODED.test(file.name) &&
        !(/\.og[ga]$/i.test(file.name) &&
          isOggOpus(new Uint8Array(await file.slice(0, 128).arrayBuffer()))))
      return file;
    try {
      const bytes = await file.arrayBuffer();
      const context = new OfflineAudioContext(1, 1, nativeRate(new Uint8Array(bytes), file.name));
      const buffer = await context.decodeAudioData(bytes);
      return new File([waveOf(buffer)], file.name.replace(/\.[^.]*$/, '.wav'));
    } catch (error) {
      return file;
    }
  }

  async function convertFiles(fileList, chosen = command.value, reuse = null) {
    const items = [];
    const options = chosenOptions(chosen);
    // Taken at once: the picker's list empties as soon as it is reset.
    for (const given of Array.from(fileList)) {
      const file = await asConverterReads(given, chosen);
      const id = nextId++;
      const entry = reuse || element('li');
      entry.className = 'pending';
      entry.textContent = given.name + ': converting...';
      if (!reuse)
        results.append(entry);
      // The button that was clicked is gone: the keyboard's focus stays in
      // the entry, and moves to its name once the result is there.
      if (reuse && document.activeElement === document.body) {
        entry.setAttribute('tabindex', '-1');
        entry.focus();
      }
      pendingItems.set(id, { file, entry, command: chosen, shownName: given.name,
                             givenSize: given.size, options });
      items.push({ id, name: file.name, file });
    }
    if (items.length === 0)
      return;
    state.pending += items.length;
    showSummary();
    actions.hidden = false;
    state.busy++;
    worker.postMessage({ type: 'convert', command: chosen, options, items });
  }

  picker.addEventListener('change', () => {
    convertFiles(picker.files);
    picker.value = '';
  });
  // The drop zone takes the keyboard's focus; Enter and Space there open
  // the file picker, as a click on its link does.
  drop.addEventListener('keydown', (event) => {
    if (event.target === drop && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      picker.click();
    }
  });
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    // A folder comes as an entry of its own: its line says where folders
    // go, and the files dropped with it are converted.
    const files = [];
    for (const item of Array.from(event.dataTransfer.items)) {
      if (item.kind !== 'file')
        continue;
      const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
      const file = item.getAsFile();
      if (entry && entry.isDirectory)
        showFolderRefused(entry.name);
      else if (file)
        files.push(file);
    }
    convertFiles(files);
  });

  function showFolderRefused(name) {
    const id = nextId++;
    const entry = element('li');
    results.append(entry);
    pendingItems.set(id, { file: new File([], name), entry, command: command.value,
                           shownName: name });
    state.pending++;
    actions.hidden = false;
    showResult({ id, name, input: null,
                 message: 'A folder: the page takes files. quorvel and its droplets take ' +
                          'folders, with every sound below them.' });
  }

  // Clear drops every result and the sounds behind them, and ends what is
  // still being converted: its worker and encoders go, and a fresh worker
  // takes the next files at once.
  document.getElementById('clear').addEventListener('click', () => {
    stopPlaying();
    if (pendingItems.size > 0) {
      worker.terminate();
      for (const encoder of state.encoders)
        encoder.terminate();
      state.encoders = [];
      pendingItems.clear();
      pendingDecodes.clear();
      state.busy = 0;
      progress.hidden = true;
      startWorker();
    }
    for (const url of state.urls)
      URL.revokeObjectURL(url);
    state.urls = [];
    state.converted = [];
    state.refused = 0;
    state.clippedFiles = 0;
    state.clippedSamples = 0;
    state.pending = 0;
    state.lastPlayed = null;
    state.lastZip = undefined;
    results.textContent = '';
    actions.hidden = true;
    downloadAll.hidden = true;
    onlyRefused.checked = false;
    results.classList.remove('only-refused');
    showSummary();
  });

  onlyRefused.addEventListener('change', () => {
    results.classList.toggle('only-refused', onlyRefused.checked);
  });

  // The choices that the mode takes are the ones to be had.
  function showModeHelp() {
    modeHelp.textContent = MODE_HELP[command.value];
    monoChoice.disabled = command.value !== 'adpcm' && command.value !== 'pcm16';
    rateChoice.disabled = monoChoice.disabled;
    fastChoice.disabled = command.value !== 'adpcm';
  }
  command.addEventListener('change', showModeHelp);
  showModeHelp();

  downloadAll.addEventListener('click', async () => {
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
    const link = element('a', { download: 'quorvel-sounds.zip', href: keptUrl(new Blob([zipped])) });
    document.body.append(link);
    link.click();
    link.remove();
    state.lastZip = zipped;
  });
})();
