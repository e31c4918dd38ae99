// The page in a real Chromium, used as a modder uses it: files picked with
// the file input and dropped onto the drop zone, each command chosen in
// turn, and every download compared byte for byte with what the native
// program writes for the same file and command; refusals with the
// program's own text and the commands they offer; Clear, the keyboard; a
// sound played and drawn, also at a rate that Web Audio refuses.
//   QUORVEL_PROGRAM  the native program (default: build/quorvel)
//   QUORVEL_PAGE     the built page folder (default: build-web/page)
//   CHROMIUM         the browser (default: chromium on PATH)
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const http = require('node:http');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const program = path.resolve(process.env.QUORVEL_PROGRAM || path.join(root, 'build', 'quorvel'));
const pageFolder = path.resolve(process.env.QUORVEL_PAGE || path.join(root, 'build-web', 'page'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-page-'));

function findChromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' });
    if (found.status === 0)
      return found.stdout.trim();
  }
  throw new Error('no Chromium on PATH; name it in CHROMIUM');
}

function sh(command, cwd) {
  execFileSync('sh', ['-c', command], { cwd, stdio: 'ignore' });
}

// The sounds: real files from sox and ffmpeg, a damaged one, and names and
// kinds that each command refuses.
function makeSounds() {
  const folder = path.join(work, 'sounds');
  fs.mkdirSync(folder);
  const tone = 'synth 0.3 sine 300-2000 vol 0.8';
  sh(`sox -n -r 22050 -c 1 -b 16 -e signed-integer door.wav ${tone}`, folder);
  sh(`sox -n -r 44100 -c 2 -b 24 -e signed-integer deep.wav ${tone}`, folder);
  sh(`sox -n -r 22050 -c 1 -e ima-adpcm small-blocks.wav ${tone}`, folder);
  sh(`sox -n -r 8000 -c 1 -e u-law phone.wav ${tone}`, folder);
  sh('ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=22050:d=0.2 -c:a pcm_s16le listed.wav',
     folder);
  sh('sox /usr/share/sounds/alsa/Front_Center.wav -b 16 speech.wav', folder);
  // As game packages ship their sounds.
  sh('sox -n -r 22050 -c 2 game.ogg synth 0.6 sine 300-2000 vol 0.7', folder);
  // What the browser decodes, and the converter does not.
  sh('sox -n -r 44100 -c 2 -b 16 song.flac synth 0.8 sine 200-1500 vol 0.6', folder);
  sh('ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=22050:d=0.8 -c:a libmp3lame tune.mp3',
     folder);
  sh('ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=660:r=48000:d=0.8 -c:a libopus voice.opus',
     folder);
  sh('sox -n -r 22050 -c 1 -t ogg bird.oga synth 0.8 sine 900-1800 vol 0.6', folder);
  sh('sox -n -r 44100 -c 2 -b 16 plucked.wav synth 2 pluck C3 pluck G3 tremolo 3 40', folder);
  // A sine clipped at both rails: many paths there have the same error, and
  // the encoder's ties must not fall to the standard library's ordering
  // (libc++ in the page, libstdc++ natively).
  sh('sox -D -n -r 22050 -c 1 -b 16 clipped.wav synth 0.2 sine 300 gain 6', folder);
  sh(`sox -n -r 22050 -c 1 -e ms-adpcm microsoft.wav synth 1 sine 300-2000 vol 0.8`, folder);
  const whole = fs.readFileSync(path.join(folder, 'door.wav'));
  fs.writeFileSync(path.join(folder, 'cut.wav'), whole.subarray(0, whole.length - 100));
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'not a sound');
  // .cau files for the way back, made by the native program.
  const made = path.join(work, 'made');
  fs.mkdirSync(made);
  fs.copyFileSync(program, path.join(made, 'quorvel'));
  execFileSync(path.join(made, 'quorvel'), [path.join(folder, 'door.wav')]);
  execFileSync(path.join(made, 'quorvel'), ['--adpcm', path.join(folder, 'deep.wav')]);
  fs.copyFileSync(path.join(made, 'door.cau'), path.join(folder, 'door.cau'));
  fs.copyFileSync(path.join(made, 'deep.cau'), path.join(folder, 'deep.cau'));
  const cau = fs.readFileSync(path.join(made, 'door.cau'));
  fs.writeFileSync(path.join(folder, 'cut.cau'), cau.subarray(0, cau.length - 100));
  return folder;
}

const OPTIONS = { plain: [], pcm16: ['--pcm16'], adpcm: ['--adpcm'], wav: ['--wav'],
                  'pcm16 mono': ['--pcm16', '--mono'],
                  'adpcm fast mono 11025': ['--adpcm', '--fast', '--mono', '--rate', '11025'] };

// What the native program does with one file: the file it wrote, or the
// text of its one message.
function nativeRun(command, file) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.copyFileSync(program, path.join(folder, 'quorvel'));
  // Started beside the file and given its bare name, as the page knows it:
  // the program's lines name a file by the path it was given.
  const run = spawnSync(path.join(folder, 'quorvel'), [...OPTIONS[command], path.basename(file)],
                        { cwd: path.dirname(file), encoding: 'latin1' });
  const written = fs.readdirSync(folder).filter((name) => name !== 'quorvel');
  const prefix = 'Quorvel - Error: ';
  if (written.length === 1)
    return { name: written[0], bytes: fs.readFileSync(path.join(folder, written[0])) };
  assert.ok(run.stderr.startsWith(prefix), `no message from the program: ${run.stderr}`);
  return { message: run.stderr.slice(prefix.length).replace(/\n$/, '') };
}

async function openPage(browser, url = 'file://' + path.join(pageFolder, 'index.html'),
                        cores = undefined) {
  const page = await browser.newPage();
  // As a machine with that many cores shows itself to the page.
  if (cores !== undefined)
    await page.evaluateOnNewDocument((count) => {
      Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => count });
    }, cores);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(url);
  return { page, errors, requests };
}

async function waitForResults(page, count) {
  await page.waitForFunction(
      (n) => document.querySelectorAll('#results li:not(.pending)').length >= n &&
             window.quorvelPage.busy === 0,
      { timeout: 60000 }, count);
}

// What the page listed: for each file, its download's name and bytes, or
// the message shown.
async function listedResults(page) {
  return page.evaluate(async () => {
    const listed = [];
    for (const entry of document.querySelectorAll('#results li')) {
      const name = entry.querySelector('.name').textContent;
      const link = entry.querySelector('a.download');
      if (!link) {
        listed.push({ file: name, message: entry.querySelector('.message').textContent });
        continue;
      }
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 8192)
        binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
      listed.push({ file: name, name: link.getAttribute('download'), base64: btoa(binary) });
    }
    return listed;
  });
}

function compareWithNative(listed, command, folder) {
  for (const item of listed) {
    const native = nativeRun(command, path.join(folder, item.file));
    if (native.message !== undefined) {
      assert.strictEqual(item.message, native.message, `${command} ${item.file}`);
    } else {
      assert.strictEqual(item.name, native.name, `${command} ${item.file}`);
      assert.ok(Buffer.from(item.base64, 'base64').equals(native.bytes),
                `${command} ${item.file}: the bytes differ from the program's`);
    }
  }
}

// Clicks "Download all as a ZIP" and unpacks the ZIP with Python's own
// zipfile into a folder of work named name, which it returns.
async function downloadAll(page, name) {
  await page.click('#download-all');
  await page.waitForFunction(() => window.quorvelPage.lastZip !== undefined);
  const zip = Buffer.from(await page.evaluate(() => Array.from(window.quorvelPage.lastZip)));
  const zipPath = path.join(work, name + '.zip');
  fs.writeFileSync(zipPath, zip);
  const unzipped = path.join(work, name);
  fs.mkdirSync(unzipped);
  execFileSync('sh', ['-c', `cd '${unzipped}' && python3 -m zipfile -e '${zipPath}' .`]);
  return unzipped;
}

const browserArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update',
                     '--disable-sync', '--autoplay-policy=no-user-gesture-required',
                     '--allow-file-access-from-files'];
// Chromium will not start as root with its sandbox; users are not root.
if (process.getuid && process.getuid() === 0)
  browserArgs.push('--no-sandbox');

let browser;
let sounds;

test.before(async () => {
  sounds = makeSounds();
  browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, args: browserArgs,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  });
});

test.after(async () => {
  if (browser)
    await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const PICKED = {
  plain: ['door.wav', 'listed.wav', 'deep.wav', 'small-blocks.wav', 'cut.wav', 'notes.txt'],
  pcm16: ['door.wav', 'deep.wav', 'phone.wav', 'small-blocks.wav', 'cut.wav', 'notes.txt',
          'game.ogg'],
  adpcm: ['door.wav', 'deep.wav', 'small-blocks.wav', 'speech.wav', 'clipped.wav', 'cut.wav',
          'game.ogg'],
  wav: ['door.cau', 'deep.cau', 'door.wav'],
};

for (const [command, names] of Object.entries(PICKED)) {
  test(`${command}: picked files come out as the program makes them`, async () => {
    const { page, errors, requests } = await openPage(browser);
    await page.select('select[name="command"]', command);
    const input = await page.$('#picker');
    await input.uploadFile(...names.map((name) => path.join(sounds, name)));
    await waitForResults(page, names.length);
    const listed = await listedResults(page);
    assert.deepStrictEqual(listed.map((item) => item.file), names);
    compareWithNative(listed, command, sounds);
    assert.deepStrictEqual(errors, []);
    // Nothing but the page's own files, and the blobs it made itself.
    for (const url of requests)
      assert.ok(url.startsWith('file://') || url.startsWith('blob:') || url.startsWith('data:'),
                `the page asked the network for ${url}`);
    await page.close();
  });
}

test('served by a plain static host, on this machine only, the page works the same', async () => {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const failed = [];
  const server = http.createServer((request, response) => {
    const file = path.join(pageFolder, path.basename(new URL(request.url, 'http://x').pathname));
    if (!fs.existsSync(file)) {
      failed.push(request.url);
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    const { page, errors, requests } = await openPage(browser, origin + '/index.html');
    await page.select('select[name="command"]', 'adpcm');
    await (await page.$('#picker')).uploadFile(path.join(sounds, 'door.wav'));
    await waitForResults(page, 1);
    compareWithNative(await listedResults(page), 'adpcm', sounds);
    assert.deepStrictEqual(errors, []);
    for (const url of requests)
      assert.ok(url.startsWith(origin) || url.startsWith('blob:') || url.startsWith('data:'),
                `the page asked for ${url}`);
    // Not even for an icon of its own.
    assert.deepStrictEqual(failed, []);
    await page.close();
  } finally {
    server.close();
  }
});

test('--adpcm shares a sound among one encoder a core, to the program\'s bytes, and shows how far it is',
     async () => {
  const pageUrl = 'file://' + path.join(pageFolder, 'index.html');
  const names = ['plucked.wav', 'speech.wav', 'small-blocks.wav', 'microsoft.wav', 'door.wav'];
  for (const cores of [4, 1]) {
    const { page, errors } = await openPage(browser, pageUrl, cores);
    await page.select('select[name="command"]', 'adpcm');
    // The shown percentages, as the entry's text changes, and what it says
    // while the encoders start.
    await page.evaluate(() => {
      window.shownPercents = [];
      window.shownStarting = [];
      new MutationObserver(() => {
        for (const entry of document.querySelectorAll('#results li.pending')) {
          const shown = /(\d+)%$/.exec(entry.textContent);
          if (shown)
            window.shownPercents.push(Number(shown[1]));
          if (/starting \d+ encoders/.test(entry.textContent))
            window.shownStarting.push(entry.textContent);
        }
      }).observe(document.getElementById('results'),
                 { subtree: true, childList: true, characterData: true });
    });
    await (await page.$('#picker')).uploadFile(...names.map((name) => path.join(sounds, name)));
    await waitForResults(page, names.length);
    compareWithNative(await listedResults(page), 'adpcm', sounds);
    const seen = await page.evaluate(() => ({
      encoders: window.quorvelPage.encoders.length, lastEncoded: window.quorvelPage.lastEncoded,
      progress: window.quorvelPage.lastProgress, shown: window.shownPercents,
      starting: window.shownStarting,
    }));
    if (cores === 1) {
      assert.strictEqual(seen.encoders, 0);
      assert.strictEqual(seen.lastEncoded, null);
      assert.strictEqual(seen.progress, null);
    } else {
      assert.strictEqual(seen.encoders, cores);
      // door.wav, the last: 4 blocks, one group, whose paths are chosen
      // together, so one stretch on one encoder.
      assert.strictEqual(seen.lastEncoded.stretches, 1);
      assert.strictEqual(seen.lastEncoded.encoders, 1, JSON.stringify(seen.lastEncoded));
      assert.strictEqual(seen.progress, 100);
      assert.ok(seen.shown.some((percent) => percent > 0 && percent < 100), seen.shown);
      assert.ok(seen.starting.includes('plucked.wav: starting 4 encoders...'), seen.starting);
    }
    assert.deepStrictEqual(errors, []);
    await page.close();
  }
});

test('short sounds share the encoders: several are encoded at once, each to the program\'s bytes',
     async () => {
  const folder = path.join(work, 'short');
  fs.mkdirSync(folder);
  const names = [];
  for (let i = 0; i < 10; ++i) {
    const name = `short${i}.wav`;
    // Of one block and more.
    sh(`sox -n -r 22050 -c ${1 + (i % 2)} -b 16 ${name} synth ${0.02 + 0.05 * i} pluck ${['C3', 'E3', 'G3'][i % 3]}`,
       folder);
    names.push(name);
  }
  // Two of one name, from two folders, each its own file.
  fs.mkdirSync(path.join(folder, 'other'));
  sh('sox -n -r 22050 -c 1 -b 16 other/short0.wav synth 0.3 sine 700', folder);
  const { page, errors } = await openPage(browser, undefined, 4);
  await page.select('select[name="command"]', 'adpcm');
  await (await page.$('#picker')).uploadFile(...names.map((name) => path.join(folder, name)),
                                             path.join(folder, 'other', 'short0.wav'));
  await waitForResults(page, names.length + 1);
  const listed = await listedResults(page);
  compareWithNative(listed.slice(0, names.length), 'adpcm', folder);
  compareWithNative(listed.slice(names.length), 'adpcm', path.join(folder, 'other'));
  assert.ok(await page.evaluate(() => window.quorvelPage.mostFilesAtOnce) >= 2);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a long song\'s bar moves while its encoders are still on their first stretches',
     async (t) => {
  sh('sox -n -r 44100 -c 2 -b 16 song.wav synth 240 pluck C3 pluck G3 tremolo 3 40', sounds);
  const { page, errors } = await openPage(browser, undefined, 4);
  await page.select('select[name="command"]', 'adpcm');
  // The bar's value is no attribute: each move shows in the entry's text.
  await page.evaluate(() => {
    window.barMoved = null;
    new MutationObserver(() => {
      const bar = document.getElementById('progress');
      if (window.barMoved === null && !bar.hidden && bar.value > 0)
        window.barMoved = { value: bar.value, max: bar.max, at: performance.now() - window.picked };
    }).observe(document.getElementById('results'),
               { subtree: true, childList: true, characterData: true });
    document.getElementById('picker').addEventListener('change', () => {
      window.picked = performance.now();
    });
  });
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'song.wav'));
  await page.waitForFunction(() => window.barMoved !== null, { timeout: 60000 });
  const moved = await page.evaluate(() => window.barMoved);
  t.diagnostic(`the bar first moved ${Math.round(moved.at)} ms after the song was picked`);
  // Four encoders take four stretches each: the first move comes from
  // blocks inside a stretch, long before any stretch is whole.
  assert.ok(moved.value < moved.max / 16, JSON.stringify(moved));
  assert.strictEqual(await page.evaluate(() => window.quorvelPage.lastEncoded), null);
  await page.click('#clear');
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('files dropped onto the drop zone are converted, and download all gives a ZIP of them',
     async () => {
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  const zone = await (await page.$('#drop')).boundingBox();
  const x = zone.x + zone.width / 2, y = zone.y + zone.height / 2;
  const client = await page.createCDPSession();
  const data = { items: [], files: ['door.wav', 'deep.wav'].map((name) => path.join(sounds, name)),
                 dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await client.send('Input.dispatchDragEvent', { type, x, y, data });
  await waitForResults(page, 2);
  const listed = await listedResults(page);
  assert.deepStrictEqual(listed.map((item) => item.name), ['door.cau', 'deep.cau']);
  compareWithNative(listed, 'pcm16', sounds);

  const unzipped = await downloadAll(page, 'all');
  assert.deepStrictEqual(fs.readdirSync(unzipped).sort(), ['deep.cau', 'door.cau']);
  for (const item of listed)
    assert.ok(fs.readFileSync(path.join(unzipped, item.name)).equals(Buffer.from(item.base64, 'base64')));
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a forged .ogg among good files is refused with the program\'s reason, a dropped folder says ' +
     'where folders go, and the files after them convert', async () => {
  const forged = path.join(work, 'forged');
  fs.mkdirSync(path.join(forged, 'a folder'), { recursive: true });
  // Its comment header claims 0x20000001 comments: once a heap overflow.
  fs.copyFileSync(path.join(root, 'fuzz', 'commands-corpus', 'forged-comment-count.ogg'),
                  path.join(forged, 'forged.ogg'));
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  const zone = await (await page.$('#drop')).boundingBox();
  const x = zone.x + zone.width / 2, y = zone.y + zone.height / 2;
  const client = await page.createCDPSession();
  const data = { items: [], dragOperationsMask: 1,
                 files: [path.join(sounds, 'door.wav'), path.join(forged, 'forged.ogg'),
                         path.join(forged, 'a folder'), path.join(sounds, 'game.ogg')] };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await client.send('Input.dispatchDragEvent', { type, x, y, data });
  await waitForResults(page, 4);
  const listed = await listedResults(page);
  const folderLine = listed.find((item) => item.file === 'a folder');
  assert.ok(folderLine && /page takes files/.test(folderLine.message), JSON.stringify(listed));
  const others = listed.filter((item) => item !== folderLine);
  assert.deepStrictEqual(others.map((item) => item.name || item.file),
                         ['door.cau', 'forged.ogg', 'game.cau']);
  compareWithNative(others.filter((item) => item.file !== 'forged.ogg'), 'pcm16', sounds);
  compareWithNative(others.filter((item) => item.file === 'forged.ogg'), 'pcm16', forged);
  assert.strictEqual(await page.evaluate(() => window.quorvelPage.workersReplaced), 0);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a picked file gone before it is read gives its line the reason, and the files after it go ' +
     'on in a new worker', async () => {
  const folder = path.join(work, 'gone');
  fs.mkdirSync(folder, { recursive: true });
  // Two minutes ahead of it keep the worker busy while it disappears.
  sh('sox -n -r 48000 -c 2 -b 16 long.wav synth 120 sine 300 vol 0.5', folder);
  for (const name of ['gone.wav', 'after.wav'])
    fs.copyFileSync(path.join(sounds, 'door.wav'), path.join(folder, name));
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  await (await page.$('#picker')).uploadFile(
      ...['long.wav', 'gone.wav', 'after.wav'].map((name) => path.join(folder, name)));
  fs.unlinkSync(path.join(folder, 'gone.wav'));
  await waitForResults(page, 3);
  const listed = await listedResults(page);
  assert.deepStrictEqual(listed.map((item) => item.name || item.message),
                         ['long.cau', 'Could not be read.', 'after.cau']);
  assert.strictEqual(await page.evaluate(() => window.quorvelPage.workersReplaced), 1);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('the mono, rate and fast choices beside the command give the program\'s --mono, --rate ' +
     'and --fast bytes', async () => {
  const { page, errors } = await openPage(browser, undefined, 4);
  const given = ['deep.wav', 'game.ogg', 'door.wav'].map((name) => path.join(sounds, name));
  await page.select('select[name="command"]', 'pcm16');
  assert.ok(await page.$eval('input[name="fast"]', (box) => box.disabled));
  await page.click('input[name="mono"]');
  await (await page.$('#picker')).uploadFile(...given);
  await waitForResults(page, 3);
  assert.doesNotMatch(await page.$eval('#summary', (line) => line.textContent), /clipped/);
  await page.select('select[name="command"]', 'adpcm');
  await page.click('input[name="fast"]');
  await page.select('select[name="rate"]', '11025');
  // A sound clipped at full scale rings past it when it is resampled.
  await (await page.$('#picker')).uploadFile(...given, path.join(sounds, 'clipped.wav'));
  await waitForResults(page, 7);
  const listed = await listedResults(page);
  compareWithNative(listed.slice(0, 3), 'pcm16 mono', sounds);
  compareWithNative(listed.slice(3), 'adpcm fast mono 11025', sounds);
  for (const item of listed)
    assert.strictEqual(Buffer.from(item.base64, 'base64')[29], 1, item.file);
  for (const item of listed.slice(3))
    assert.strictEqual(Buffer.from(item.base64, 'base64').readUInt32LE(24), 11025, item.file);
  assert.match(await page.$eval('#summary', (line) => line.textContent),
               /^7 converted, 0 refused; the rate clipped \d+ samples at full scale, in 1 file$/);
  // The wav command reads no samples: the rate is not to be had there.
  await page.select('select[name="command"]', 'wav');
  assert.ok(await page.$eval('select[name="rate"]', (choice) => choice.disabled));
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('two sounds of one name both reach the ZIP, each with its own bytes', async () => {
  const other = path.join(work, 'other');
  fs.mkdirSync(other, { recursive: true });
  fs.copyFileSync(path.join(sounds, 'deep.wav'), path.join(other, 'door.wav'));
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'door.wav'),
                                              path.join(other, 'door.wav'));
  await waitForResults(page, 2);
  const listed = await listedResults(page);
  const unzipped = await downloadAll(page, 'same-name');
  assert.deepStrictEqual(fs.readdirSync(unzipped).sort(), ['door (1).cau', 'door.cau']);
  assert.ok(fs.readFileSync(path.join(unzipped, 'door.cau')).equals(Buffer.from(listed[0].base64, 'base64')));
  assert.ok(fs.readFileSync(path.join(unzipped, 'door (1).cau')).equals(Buffer.from(listed[1].base64, 'base64')));
  assert.ok(!Buffer.from(listed[0].base64, 'base64').equals(Buffer.from(listed[1].base64, 'base64')));
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a file that the plain drop refuses offers the commands that take it', async () => {
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'plain');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'deep.wav'));
  await waitForResults(page, 1);
  const [refused] = await listedResults(page);
  assert.strictEqual(refused.message, nativeRun('plain', path.join(sounds, 'deep.wav')).message);
  await page.click('#results li.refused button.retry-pcm16');
  await page.waitForFunction(() => document.querySelector('#results li.converted') !== null &&
                                   window.quorvelPage.busy === 0);
  const listed = await listedResults(page);
  assert.strictEqual(listed.length, 1);
  compareWithNative(listed, 'pcm16', sounds);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a download cut short is refused in every mode, with no button to convert it anyway', async () => {
  const { page, errors } = await openPage(browser);
  const commands = ['plain', 'pcm16', 'adpcm'];
  for (let i = 0; i < commands.length; ++i) {
    await page.select('select[name="command"]', commands[i]);
    await (await page.$('#picker')).uploadFile(path.join(sounds, 'cut.wav'));
    await waitForResults(page, i + 1);
  }
  const listed = await listedResults(page);
  assert.deepStrictEqual(listed.map((item) => item.message !== undefined), [true, true, true]);
  compareWithNative(listed.slice(0, 1), 'plain', sounds);
  compareWithNative(listed.slice(1, 2), 'pcm16', sounds);
  compareWithNative(listed.slice(2), 'adpcm', sounds);
  assert.strictEqual(await page.$('#results li.refused button.retry-pcm16'), null);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a damaged .cau is described by the field at fault, never as no wave file', async () => {
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'wav');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'cut.cau'));
  await waitForResults(page, 1);
  const listed = await listedResults(page);
  compareWithNative(listed, 'wav', sounds);
  const described = await page.evaluate(() => window.quorvelPage.lastDescribed);
  assert.deepStrictEqual(described,
                         { error: 'Damaged: it holds fewer sample bytes than its header says.' });
  assert.deepStrictEqual(errors, []);
  await page.close();
});

// The signal-to-noise ratio of got (16-bit samples) against want, at the
// shift of got by at most maxLag samples that matches best: decoders of a
// lossy format differ in the padding they drop at the start.
function snrAtBestLag(got, want, maxLag) {
  const samples = (buffer) => Int16Array.from({ length: buffer.length >> 1 },
                                              (_, i) => buffer.readInt16LE(2 * i));
  const g16 = samples(got), w16 = samples(want);
  const count = Math.min(g16.length, w16.length) - maxLag;
  let best = -Infinity;
  for (let lag = -maxLag; lag <= maxLag; lag++) {
    let power = 0, noise = 0;
    for (let i = maxLag; i < count; i++) {
      const w = w16[i], g = g16[i + lag];
      power += w * w;
      noise += (w - g) * (w - g);
    }
    best = Math.max(best, noise === 0 ? Infinity : 10 * Math.log10(power / noise));
  }
  return best;
}

test('FLAC, MP3, Opus and .oga, which the browser decodes, convert at their own rate', async () => {
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  // Opus under an .ogg name, as some packages ship it.
  fs.copyFileSync(path.join(sounds, 'voice.opus'), path.join(sounds, 'voice-in.ogg'));
  const given = ['song.flac', 'tune.mp3', 'voice.opus', 'bird.oga', 'voice-in.ogg'];
  await (await page.$('#picker')).uploadFile(...given.map((name) => path.join(sounds, name)));
  await waitForResults(page, given.length);
  const listed = await listedResults(page);
  assert.deepStrictEqual(listed.map((item) => [item.file, item.name]),
                         [['song.flac', 'song.cau'], ['tune.mp3', 'tune.cau'],
                          ['voice.opus', 'voice.cau'], ['bird.oga', 'bird.cau'],
                          ['voice-in.ogg', 'voice-in.cau']]);
  assert.ok(Buffer.from(listed[4].base64, 'base64').equals(Buffer.from(listed[2].base64, 'base64')));
  // The original's size is the file's own, not what the browser decoded.
  const sizes = await page.evaluate(() => Array.from(document.querySelectorAll('#results li'),
      (entry) => entry.querySelector('.size').textContent));
  const sizeText = (bytes) => bytes < 1024 ? `${bytes} bytes`
      : bytes < 1024 * 1024 ? `${(bytes / 1024).toFixed(1)} KB`
      : `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  assert.deepStrictEqual(sizes, given.map((name) => sizeText(fs.statSync(path.join(sounds, name)).size)));
  const cases = [
    // FLAC is lossless: the samples are sox's own.
    { cau: listed[0], rate: 44100, channels: 2, reference: 'sox song.flac -b 16 song-by-sox.wav',
      decoded: 'song-by-sox.wav', maxLag: 0, snr: 60 },
    // The lossy ones are ffmpeg's, but for the padding and the rounding.
    { cau: listed[1], rate: 22050, channels: 1,
      reference: 'ffmpeg -nostdin -loglevel error -y -i tune.mp3 -c:a pcm_s16le tune-by-ffmpeg.wav',
      decoded: 'tune-by-ffmpeg.wav', maxLag: 1200, snr: 40 },
    { cau: listed[2], rate: 48000, channels: 1,
      reference: 'ffmpeg -nostdin -loglevel error -y -i voice.opus -c:a pcm_s16le voice-by-ffmpeg.wav',
      decoded: 'voice-by-ffmpeg.wav', maxLag: 1200, snr: 40 },
    { cau: listed[3], rate: 22050, channels: 1,
      reference: 'ffmpeg -nostdin -loglevel error -y -i bird.oga -c:a pcm_s16le bird-by-ffmpeg.wav',
      decoded: 'bird-by-ffmpeg.wav', maxLag: 1200, snr: 40 },
  ];
  for (const c of cases) {
    const made = Buffer.from(c.cau.base64, 'base64');
    assert.deepStrictEqual([made.readUInt32LE(24), made[29]], [c.rate, c.channels], c.cau.file);
    sh(c.reference, sounds);
    const reference = fs.readFileSync(path.join(sounds, c.decoded)).subarray(44);
    const samples = made.subarray(36);
    // About its length: decoders of MP3 and Opus differ in the padding they drop.
    assert.ok(Math.abs(samples.length - reference.length) <= 4 * c.maxLag,
              `${c.cau.file}: ${samples.length} bytes against ${reference.length}`);
    const snr = snrAtBestLag(samples, reference, c.maxLag);
    assert.ok(snr >= c.snr, `${c.cau.file}: ${snr} dB`);
  }
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('Clear drops every result and lets go of its downloads', async () => {
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'door.wav'),
                                              path.join(sounds, 'notes.txt'));
  await waitForResults(page, 2);
  await page.click('#download-all');
  await page.waitForFunction(() => window.quorvelPage.lastZip !== undefined);
  const urls = await page.evaluate(() => [...window.quorvelPage.urls]);
  assert.strictEqual(urls.length, 2);  // the download and the ZIP
  await page.click('#clear');
  assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#results li').length), 0);
  assert.ok(await page.evaluate(() => document.getElementById('actions').hidden));
  for (const url of urls)
    assert.ok(await page.evaluate((u) => fetch(u).then(() => false, () => true), url),
              `${url} still holds its sound`);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('Enter and Space on the drop zone open the file picker', async () => {
  const { page, errors } = await openPage(browser);
  // What opens the picker is a click on its input: count them, rather than
  // lean on the browser's own dialog, which headless Chromium may withhold.
  await page.evaluate(() => {
    window.pickerOpened = 0;
    document.getElementById('picker').addEventListener('click', (event) => {
      window.pickerOpened++;
      event.preventDefault();
    });
  });
  // The command, its three choices, then the drop zone.
  for (let i = 0; i < 5; i++)
    await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'drop');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Space');
  await page.keyboard.press('a');  // any other key does nothing
  assert.strictEqual(await page.evaluate(() => window.pickerOpened), 2);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a sound at a rate that Web Audio cannot play is played resampled, and says so', async () => {
  sh('sox -n -r 2000 -c 1 -b 16 low.wav synth 0.5 sine 300 vol 0.5', sounds);
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'plain');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'low.wav'));
  await waitForResults(page, 1);
  const buttons = await page.$$('#results li.converted button.play');
  await buttons[1].click();
  await page.waitForFunction(() => window.quorvelPage.lastPlayed !== null);
  const played = await page.evaluate(() => window.quorvelPage.lastPlayed);
  assert.strictEqual(played.sampleRate, 2000);
  assert.strictEqual(played.frames, 1000);
  assert.strictEqual(played.playRate, 48000);
  assert.strictEqual(played.bufferLength, 24000);
  assert.ok(played.peak > 10000);
  const notes = await page.evaluate(
      () => [...document.querySelectorAll('#results .note')].map((note) => note.textContent));
  assert.ok(notes.length > 0 && notes.every((note) => /cannot play 2000 Hz/.test(note)), notes);
  // The download is the plain drop's, at its own rate.
  compareWithNative(await listedResults(page), 'plain', sounds);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a sound is decoded by the converter, played through Web Audio and drawn', async () => {
  const { page, errors } = await openPage(browser);
  await page.setViewport({ width: 1100, height: 900 });
  await page.select('select[name="command"]', 'adpcm');
  const input = await page.$('#picker');
  await input.uploadFile(path.join(sounds, 'speech.wav'), path.join(sounds, 'deep.wav'),
                         path.join(sounds, 'notes.txt'), path.join(sounds, 'clipped.wav'));
  await waitForResults(page, 4);
  // The waveforms are drawn when an entry's details are opened.
  for (const details of await page.$$('#results button.details'))
    await details.click();
  await page.waitForFunction(
      () => document.querySelectorAll('canvas[data-drawn="yes"]').length >= 6, { timeout: 30000 });
  // Each sound's size, in and out, and a legend where its peaks clip.
  const entries = await page.evaluate(() => Array.from(document.querySelectorAll('#results li'),
      (entry) => ({ sizes: Array.from(entry.querySelectorAll('.size'), (size) => size.textContent),
                    legends: entry.querySelectorAll('.legend').length })));
  const kilobytes = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
  assert.deepStrictEqual(entries[0].sizes,
                         [kilobytes(fs.statSync(path.join(sounds, 'speech.wav')).size),
                          kilobytes(nativeRun('adpcm', path.join(sounds, 'speech.wav')).bytes.length)]);
  assert.strictEqual(entries[0].legends, 0);
  assert.ok(entries[3].legends > 0, 'no legend beside the clipped waveform');
  // The second sound of the first entry: speech.cau, the ADPCM output.
  const buttons = await page.$$('#results li.converted button.play');
  await buttons[1].click();
  await page.waitForFunction(() => window.quorvelPage.lastPlayed !== null);
  const played = await page.evaluate(() => window.quorvelPage.lastPlayed);
  const speech = nativeRun('pcm16', path.join(sounds, 'speech.wav'));
  assert.strictEqual(played.channels, 1);
  assert.strictEqual(played.sampleRate, 48000);
  assert.strictEqual(played.frames, (speech.bytes.length - 36) / 2);
  assert.strictEqual(played.bufferLength, played.frames);
  assert.ok(played.peak > 1000, 'the decoded sound is silent');
  // The waveform: more than the background and the middle line.
  const inked = await page.evaluate(() => {
    const canvas = document.querySelectorAll('#results li.converted canvas')[1];
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (pixels[i] !== 0xf4 || pixels[i + 1] !== 0xf4 || pixels[i + 2] !== 0xf4)
        count++;
    return count / (canvas.width * canvas.height);
  });
  assert.ok(inked > 0.05, `the waveform is blank (${inked})`);
  const fieldsText = await page.evaluate(
      () => document.querySelector('#results li.converted .sound:nth-child(2) table').innerText);
  assert.match(fieldsText, /IMA ADPCM/);
  assert.match(fieldsText, /1028/);
  assert.deepStrictEqual(errors, []);
  const screenshot = process.env.QUORVEL_SCREENSHOT || path.join(path.dirname(pageFolder), 'page.png');
  await page.screenshot({ path: screenshot, fullPage: true });
  await page.close();
});

test('Clear ends a conversion that is running, and what it cleared never comes back', async () => {
  sh('sox -n -r 44100 -c 2 -b 16 long.wav synth 20 pluck C3 pluck G3 tremolo 3 40', sounds);
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'adpcm');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'long.wav'));
  await page.waitForFunction(() => window.quorvelPage.lastProgress !== null, { timeout: 60000 });
  await page.click('#clear');
  assert.strictEqual(await page.evaluate(() => window.quorvelPage.workersStarted), 2);
  await page.select('select[name="command"]', 'pcm16');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'door.wav'));
  await waitForResults(page, 1);
  // Long enough for the cleared sound to have come back, had it gone on.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const listed = await listedResults(page);
  assert.deepStrictEqual(listed.map((item) => item.file), ['door.wav']);
  compareWithNative(listed, 'pcm16', sounds);
  assert.deepStrictEqual(fs.readdirSync(await downloadAll(page, 'after-clear')), ['door.cau']);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('Play turns into Stop, and one sound plays at a time', async () => {
  sh('sox -n -r 22050 -c 1 -b 16 hum.wav synth 6 sine 220 vol 0.5', sounds);
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'hum.wav'));
  await waitForResults(page, 1);
  const [original, converted] = await page.$$('#results li.converted button.play');
  const playing = () => page.evaluate(() => window.quorvelPage.soundsPlaying);
  const labels = () => page.evaluate(
      () => [...document.querySelectorAll('button.play')].map((button) => button.textContent));
  await converted.click();
  await page.waitForFunction(() => window.quorvelPage.soundsPlaying === 1);
  assert.deepStrictEqual(await labels(), ['Play', 'Stop']);
  await converted.click();
  await page.waitForFunction(() => window.quorvelPage.soundsPlaying === 0);
  assert.deepStrictEqual(await labels(), ['Play', 'Play']);
  // Another sound's Play stops the first.
  await converted.click();
  await page.waitForFunction(() => window.quorvelPage.soundsPlaying === 1);
  await original.click();
  await page.waitForFunction(() => window.quorvelPage.lastPlayed.channels === 1 &&
                                   document.querySelector('button.play').textContent === 'Stop');
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.strictEqual(await playing(), 1);
  assert.deepStrictEqual(await labels(), ['Stop', 'Play']);
  await page.click('#clear');
  await page.waitForFunction(() => window.quorvelPage.soundsPlaying === 0);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('two hundred files: a count of the converted and the refused, and the refused alone', async () => {
  const folder = path.join(work, 'many');
  fs.mkdirSync(folder);
  const names = [];
  const sound = fs.readFileSync(path.join(sounds, 'door.wav'));
  for (let i = 0; i < 200; ++i) {
    const name = `s${String(i).padStart(3, '0')}.wav`;
    fs.writeFileSync(path.join(folder, name), i % 4 === 3 ? 'not a sound' : sound);
    names.push(path.join(folder, name));
  }
  const { page, errors } = await openPage(browser);
  await page.select('select[name="command"]', 'pcm16');
  await (await page.$('#picker')).uploadFile(...names);
  await waitForResults(page, 200);
  assert.strictEqual(await page.evaluate(() => document.getElementById('summary').textContent),
                     '150 converted, 50 refused');
  await page.click('#only-refused');
  const shown = await page.evaluate(
      () => [...document.querySelectorAll('#results li')].filter((li) => li.offsetParent !== null)
                .map((li) => li.className));
  assert.strictEqual(shown.length, 50);
  assert.ok(shown.every((name) => name === 'refused'), shown.join(' '));
  // Nothing is decoded or drawn until it is asked for.
  const drawn = await page.evaluate(() => document.querySelectorAll('canvas[data-drawn]').length);
  assert.strictEqual(drawn, 0);
  // One line a file: a dozen of them fit one screen of a laptop.
  await page.click('#only-refused');
  await page.setViewport({ width: 1280, height: 800 });
  const span = await page.evaluate(() => {
    const entries = [...document.querySelectorAll('#results li')].slice(0, 12)
                        .map((li) => li.getBoundingClientRect());
    return entries[11].bottom - entries[0].top;
  });
  assert.ok(span <= 800, `12 entries take ${span} px`);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('the page starts on adpcm and says what each mode does; focus and names stay put', async () => {
  const { page, errors } = await openPage(browser);
  assert.strictEqual(await page.evaluate(() => document.querySelector('select').value), 'adpcm');
  const help = () => page.evaluate(() => document.getElementById('mode-help').textContent);
  assert.match(await help(), /IMA ADPCM/);
  await page.select('select[name="command"]', 'plain');
  assert.match(await help(), /already in the game's format/);
  await (await page.$('#picker')).uploadFile(path.join(sounds, 'deep.wav'));
  await waitForResults(page, 1);
  // By the keyboard, as "Convert it anyway" is reached with Tab.
  await page.focus('#results li.refused button.retry-pcm16');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#results li.converted') !== null &&
                                   window.quorvelPage.busy === 0);
  assert.strictEqual(await page.evaluate(() => document.activeElement.className), 'name');
  // The name once, as the entry's heading; the sounds by what they are.
  const entryText = await page.evaluate(() => document.querySelector('#results li').innerText);
  assert.strictEqual(entryText.split('deep.wav').length - 1, 1, entryText);
  assert.deepStrictEqual(await page.evaluate(
      () => [...document.querySelectorAll('#results h3')].map((h) => h.textContent)),
      ['Original', 'Converted']);
  assert.deepStrictEqual(errors, []);
  await page.close();
});
