// The worker: runs the converter (createQuorvel, compiled from the same
// C++ as the program) on the files the page sends, one at a time, and
// posts back each outcome. Files stay File objects; the converter reads
// them a slice at a time through FileReaderSync. For --adpcm, whose search
// takes long, it shares the blocks among encoders: more workers of this
// same script, which the page starts when first asked, one a core.
const files = new Map();
// The page compiles the WebAssembly once and sends it to each worker
// first: instantiating a compiled module takes a moment, where compiling
// it in every worker kept a long song from starting for many seconds.
let handOverCompiled = null;
const compiled = new Promise((resolve) => { handOverCompiled = resolve; });
const ready = createQuorvel({
  quorvelFiles: files,
  quorvelOpenInputs: new Map(),
  quorvelOutputs: new Map(),
  quorvelNextId: 1,
  quorvelReader: new FileReaderSync(),
  quorvelBlocksEncoded: null,
  print: () => {},
  printErr: () => {},
  instantiateWasm: (imports, receive) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance));
    return {};
  },
});

// The converter's commands by name, as it numbers them.
const commandNumbers = ready.then(
    (module) => JSON.parse(module.ccall('quorvel_commands', 'string', [], [])));
// Progress is posted for files larger than this, a few times a second.
const PROGRESS_FROM = 4 << 20;

function describe(module, path) {
  return JSON.parse(module.ccall('quorvel_describe', 'string', ['string'], [path]));
}

function baseName(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

// Each encoder takes this many stretches of a sound, one after another, on
// average: enough that they all finish at about the same time, and that
// the progress bar moves.
const STRETCHES_PER_ENCODER = 4;
// How many --adpcm files are encoded at once, ahead of the one whose
// result comes next: short sounds alone would leave most encoders idle.
const FILES_AHEAD = 16;
// Resolves encoders() with the ports the page sends.
let handOverEncoderPorts = null;
let encodersStarted = null;

// The encoders' ports: none where the machine has one core. The first
// call starts a loop for each, taking stretches from one queue that every
// file's stretches join, in the order they came.
function encoders() {
  if (!encodersStarted) {
    encodersStarted = new Promise((resolve) => { handOverEncoderPorts = resolve; })
        .then((ports) => {
          if (ports.length >= 2)
            ports.forEach(serveQueue);
          return ports;
        });
    postMessage({ type: 'want-encoders' });
  }
  return encodersStarted;
}

// Stretches waiting for an encoder, and encoders waiting for a stretch.
const queuedStretches = [];
const idleEncoders = [];
// How many files have stretches on the encoders now, and the most so far.
let filesOnEncoders = 0, mostFilesOnEncoders = 0;

function queueStretch(job) {
  const idle = idleEncoders.shift();
  if (idle)
    idle(job);
  else
    queuedStretches.push(job);
}

function nextStretch() {
  if (queuedStretches.length > 0)
    return Promise.resolve(queuedStretches.shift());
  return new Promise((resolve) => idleEncoders.push(resolve));
}

// Sends one request to an encoder, which answers each in turn; told is
// told how many of the stretch's blocks are done meanwhile.
function ask(port, request, told) {
  return new Promise((resolve) => {
    port.onmessage = (event) => {
      if (event.data.type === 'progress')
        told(event.data.written);
      else
        resolve(event.data);
    };
    port.postMessage(request);
  });
}

async function serveQueue(port, index) {
  for (;;) {
    const job = await nextStretch();
    const reply = await ask(port, job.request, job.told);
    job.done(reply, index);
  }
}

// How often an encoder says how far its stretch is, and how often the
// page is told how far the file is, in milliseconds.
const PROGRESS_EVERY = 150;

// The file's blocks encoded on the encoders, in stretches that join the
// queue: resolves with the encoded stretches in order, or undefined where
// one worker does as well or an encoder failed (the file then takes the
// usual way, which gives the program's own reason).
async function encodeOnEncoders(module, item, path, alone, options) {
  const blocks = module.ccall('quorvel_adpcm_blocks', 'number', ['string', 'number', 'number'],
                              [path, options.mono ? 1 : 0, options.rate]);
  // A sound of one block, alone, is as quick on this worker; among others
  // it goes on an encoder too, beside them.
  if (blocks < 1 || (blocks < 2 && alone))
    return undefined;
  const ports = await encoders();
  if (ports.length < 2)
    return undefined;
  // A stretch holds whole groups of blocks, which are chosen together.
  const group = module.ccall('quorvel_adpcm_group_blocks', 'number', [], []);
  const size = group * Math.ceil(blocks / (ports.length * STRETCHES_PER_ENCODER * group));
  const stretches = [];
  for (let first = 0; first < blocks; first += size)
    stretches.push({ first, count: Math.min(size, blocks - first) });
  // Blocks of finished stretches, and of each stretch so far.
  const underway = new Array(stretches.length).fill(0);
  let done = 0, lastPost = 0;
  const busy = new Set();
  function tell(force) {
    const now = Date.now();
    if (!force && now - lastPost < PROGRESS_EVERY)
      return;
    lastPost = now;
    const sum = done + underway.reduce((a, b) => a + b, 0);
    postMessage({ type: 'progress', id: item.id, done: sum, total: blocks });
  }
  mostFilesOnEncoders = Math.max(mostFilesOnEncoders, ++filesOnEncoders);
  const replies = await Promise.all(stretches.map((stretch, at) => new Promise((resolve) => {
    queueStretch({
      request: { file: item.file, name: item.name, fast: options.fast, mono: options.mono,
                 rate: options.rate, ...stretch },
      told: (written) => {
        underway[at] = written;
        tell(false);
      },
      done: (reply, encoder) => {
        underway[at] = 0;
        done += stretch.count;
        busy.add(encoder);
        tell(done === blocks);
        resolve(reply);
      },
    });
  })));
  --filesOnEncoders;
  if (replies.some((reply) => reply.message !== '' || !reply.blob))
    return undefined;
  return { blobs: replies.map((reply) => reply.blob), encoders: busy.size,
           stretches: stretches.length,
           clipped: replies.reduce((sum, reply) => sum + reply.clipped, 0) };
}

// --adpcm from the encoded stretches: the converter writes the .cau from
// them all, joined in order, with the same checks and bytes as on one
// worker.
async function convertEncoded(module, item, path, encoded, options) {
  // The joined blocks go to the converter as memory of its own.
  const joined = new Uint8Array(await new Blob(encoded.blobs).arrayBuffer());
  const at = module._malloc(Math.max(joined.length, 1));
  module.HEAPU8.set(joined, at);
  const message = module.ccall('quorvel_convert_encoded', 'string',
                               ['string', 'number', 'number', 'number', 'number'],
                               [path, at, joined.length, options.mono ? 1 : 0, options.rate]);
  module._free(at);
  postMessage({ type: 'encoded', id: item.id, encoders: encoded.encoders,
                stretches: encoded.stretches, mostFilesAtOnce: mostFilesOnEncoders });
  return message;
}

// An encoder: encodes the stretches that the converting worker sends.
function serveAsEncoder(port) {
  port.onmessage = async (event) => {
    const module = await ready;
    const request = event.data;
    const path = '/stretch/' + request.name;
    const output = '/stretch/encoded';
    files.set(path, request.file);
    let lastPost = 0;
    module.quorvelBlocksEncoded = (written) => {
      const now = Date.now();
      if (now - lastPost >= PROGRESS_EVERY) {
        lastPost = now;
        port.postMessage({ type: 'progress', written });
      }
    };
    const message = module.ccall('quorvel_encode_blocks', 'string',
                                 ['string', 'number', 'number', 'string', 'number', 'number',
                                  'number'],
                                 [path, request.first, request.count, output,
                                  request.fast ? 1 : 0, request.mono ? 1 : 0, request.rate]);
    module.quorvelBlocksEncoded = null;
    const clipped = module.ccall('quorvel_clipped', 'number', [], []);
    const blob = files.get(output);
    files.delete(path);
    files.delete(output);
    port.postMessage({ type: 'encoded', message, blob, clipped });
  };
}

// Each file's own path: two dropped files of one name may be in hand at
// once.
function inputPath(item) {
  return '/dropped/' + item.id + '/' + item.name;
}

// Converts one file and posts its result; encoded, where given, is the
// file's blocks from the encoders.
async function convert(module, command, item, encoded, options) {
  const path = inputPath(item);
  files.set(path, item.file);
  let message = encoded ? await convertEncoded(module, item, path, encoded, options) : undefined;
  // What resampling clipped: the stretches' counts, or the converter's own.
  let clipped = message === undefined ? 0 : encoded.clipped;
  if (message === undefined) {
    let lastPost = 0;
    module.quorvelProgress = item.file.size < PROGRESS_FROM ? null : (done, total) => {
      const now = Date.now();
      if (now - lastPost > 200) {
        lastPost = now;
        postMessage({ type: 'progress', id: item.id, done, total });
      }
    };
    message = module.ccall('quorvel_convert', 'string',
                           ['number', 'string', 'number', 'number', 'number'],
                           [(await commandNumbers)[command], path, options.fast ? 1 : 0,
                            options.mono ? 1 : 0, options.rate]);
    module.quorvelProgress = null;
    clipped = module.ccall('quorvel_clipped', 'number', [], []);
  }
  const result = { type: 'result', id: item.id, name: item.name, input: describe(module, path),
                   clipped };
  if (message === '') {
    const output = module.ccall('quorvel_output', 'string', [], []);
    result.outputName = baseName(output);
    result.blob = files.get(output);
    result.output = describe(module, output);
    files.delete(output);
  } else {
    result.message = message;
  }
  files.delete(path);
  postMessage(result);
}

// Converts a batch, each file's result posted in turn. For --adpcm, the
// next files' blocks are already on the encoders while one is written.
// Where the converter itself stops (a file that can no longer be read, the
// page's memory spent), the file's failure is posted and the batch ends
// there: the page replaces this worker, whose converter may be left in
// any state, and sends the files after it to the new one.
async function convertBatch(module, command, items, options) {
  let k = 0;
  try {
    await convertEach(module, command, items, options, (done) => { k = done; });
  } catch (error) {
    postMessage({ type: 'failed', id: items[k].id,
                  error: String(error && error.name) + ': ' + String(error && error.message) });
    return false;
  }
  return true;
}

async function convertEach(module, command, items, options, reach) {
  if (command !== 'adpcm') {
    for (let k = 0; k < items.length; k++) {
      reach(k);
      await convert(module, command, items[k], undefined, options);
    }
    return;
  }
  const encoding = new Map();
  const start = (k) => {
    if (k >= items.length || encoding.has(k))
      return;
    const item = items[k];
    files.set(inputPath(item), item.file);
    encoding.set(k, encodeOnEncoders(module, item, inputPath(item), items.length === 1, options));
  };
  for (let k = 0; k < items.length; k++) {
    reach(k);
    for (let ahead = k; ahead < k + FILES_AHEAD; ahead++)
      start(ahead);
    const encoded = await encoding.get(k);
    encoding.delete(k);
    await convert(module, command, items[k], encoded, options);
  }
}

async function decode(module, request) {
  // Each request has a path of its own: two sounds of one name, played one
  // after the other, must never take each other's place.
  const path = '/play/' + request.key + '/' + request.name;
  files.set(path, request.blob);
  // The converter tells a .cau from a .wav, and where the samples stand.
  const result = JSON.parse(module.ccall('quorvel_decode', 'string', ['string'], [path]));
  const decoded = result.samples && files.get(result.samples);
  for (const done of [path, ...result.made])
    files.delete(done);
  if (result.message !== undefined || !decoded) {
    postMessage({ type: 'decoded', key: request.key, message: result.message || '' });
    return;
  }
  const slice = decoded.slice(result.offset, result.offset + result.bytes);
  const samples = new Int16Array(await slice.arrayBuffer());
  const reply = listenable(samples, result.channels, result.sampleRate);
  reply.type = 'decoded';
  reply.key = request.key;
  postMessage(reply, [...reply.data.map((channel) => channel.buffer), reply.columns.buffer]);
}

// Web Audio plays rates from 3000 to 768000 Hz only.
const LOWEST_PLAYABLE_RATE = 3000;
const HIGHEST_PLAYABLE_RATE = 768000;
const LISTENING_RATE = 48000;
// The waveform's resolution: min and max of this many stretches.
const WAVEFORM_COLUMNS = 2048;

// What the page needs to play and draw a sound, worked out here so that a
// long sound never holds up the page: each channel as floats, resampled
// (linearly, for listening only) when its rate is one that Web Audio
// refuses, and the min and max of each stretch for the waveform.
function listenable(samples, channels, sampleRate) {
  const frames = samples.length / channels;
  const playable = sampleRate >= LOWEST_PLAYABLE_RATE && sampleRate <= HIGHEST_PLAYABLE_RATE;
  const playRate = playable ? sampleRate : LISTENING_RATE;
  const length = playable ? frames : Math.max(1, Math.round(frames * playRate / sampleRate));
  const data = [];
  for (let c = 0; c < channels; c++) {
    const channel = new Float32Array(Math.max(length, 1));
    for (let i = 0; i < length; i++) {
      const at = playable ? i : i * (frames - 1) / Math.max(length - 1, 1);
      const before = Math.floor(at), after = Math.min(before + 1, frames - 1);
      const share = at - before;
      const a = samples[before * channels + c], b = samples[after * channels + c];
      channel[i] = frames === 0 ? 0 : (a + (b - a) * share) / 32768;
    }
    data.push(channel);
  }
  const columns = new Int16Array(2 * WAVEFORM_COLUMNS);
  let peak = 0;
  for (let x = 0; x < WAVEFORM_COLUMNS; x++) {
    const first = Math.floor(x * frames / WAVEFORM_COLUMNS);
    const last = Math.floor((x + 1) * frames / WAVEFORM_COLUMNS);
    let low = 0, high = 0;
    for (let i = first * channels; i < last * channels; i++) {
      low = Math.min(low, samples[i]);
      high = Math.max(high, samples[i]);
    }
    columns[2 * x] = low;
    columns[2 * x + 1] = high;
    peak = Math.max(peak, high, -low);
  }
  return { channels, sampleRate, frames, peak, playRate, data, columns };
}

// Batches are converted one after another, as they came; a sound can be
// decoded for playing meanwhile.
let converting = Promise.resolve();

onmessage = async (event) => {
  const request = event.data;
  if (request.type === 'compiled') {
    handOverCompiled(request.module);
    return;
  }
  if (request.type === 'encoder') {
    serveAsEncoder(request.port);
    return;
  }
  if (request.type === 'encoders') {
    handOverEncoderPorts(request.ports);
    return;
  }
  const module = await ready;
  if (request.type === 'convert') {
    converting = converting.then(async () => {
      if (await convertBatch(module, request.command, request.items, request.options || {}))
        postMessage({ type: 'done' });
    });
  } else if (request.type === 'decode') {
    await decode(module, request);
  }
};
