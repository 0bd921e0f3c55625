// Drives sysconv.html in the system's chromium: the files it saves after
// edits must be byte for byte what the command-line program makes of the
// same edits, a bad file must show the program's message, and the page must
// work by keyboard alone, at desktop size and at 200 % zoom, without a
// single request leaving the page.
// Needs SYSCONV (the command-line program) and SYSCONV_PAGE (sysconv.html);
// CHROMIUM names the browser when `chromium` on PATH is not the one.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');

const cli = path.resolve(process.env.SYSCONV || '');
const pageFile = path.resolve(process.env.SYSCONV_PAGE || '');
const example = path.resolve(__dirname, '../../examples/SYSTEM.INI');
const artifacts = path.join(__dirname, 'artifacts');

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return null;
}

let work;
let browser;
let browserSession;
const problems = [];  // CSP violations, page errors and requests, from every page

// The command-line program in `dir`: its messages, and a status other than
// 0 fails the test.
function runCli(dir, ...args) {
  return execFileSync(cli, args, { cwd: dir, encoding: 'utf8' });
}

// The example with one line's value replaced, its comment kept.
function editLine(text, key, value) {
  const line = new RegExp(`^${key}=[^\\t;]*?( *[\\t;]|\\n)`, 'm');
  assert.match(text, line, `the example has no line ${key}=`);
  return text.replace(line, (_, rest) => `${key}=${value}${rest}`);
}

// What the command-line program makes of the example with `edits`: the
// SYSTEM.DAT it compiles and the text it decompiles from that.
function cliResult(name, edits) {
  const dir = path.join(work, `cli-${name}`);
  fs.mkdirSync(dir);
  let text = fs.readFileSync(example, 'utf8');
  for (const [key, value] of edits) text = editLine(text, key, value);
  fs.writeFileSync(path.join(dir, 'SYSTEM.INI'), text);
  runCli(dir, 'SYSTEM.INI');
  fs.renameSync(path.join(dir, 'SYSTEM.DAT'), path.join(dir, 'edited.DAT'));
  runCli(dir, 'edited.DAT');
  return {
    dat: fs.readFileSync(path.join(dir, 'edited.DAT')),
    text: fs.readFileSync(path.join(dir, 'SYSTEM.INI.decompiled')),
  };
}

async function openPage(viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const url = request.url();
    if (url !== pathToFileURL(pageFile).href && !url.startsWith('blob:')) problems.push(`request: ${url.slice(0, 80)}`);
  });
  await page.goto(pathToFileURL(pageFile).href);
  await page.waitForSelector('body.ready, body.failed', { timeout: 10000 });
  assert.equal(await page.$eval('body', (body) => body.className), 'ready', await statusOf(page));
  return page;
}

const statusOf = (page) => page.$eval('#file-status', (node) => node.textContent);
const fileMessages = (page) => page.$eval('#file-messages', (node) => node.innerText);
const notesOf = (page, key) => page.$eval(`#setting-${key} .notes`, (node) => node.innerText);

async function openFile(page, file) {
  const before = await statusOf(page);
  const input = await page.$('#open-file');
  await input.uploadFile(file);
  await page.waitForFunction((old) => document.getElementById('file-status').textContent !== old, {}, before);
}

// Clicks `selector` (or presses Enter on it, with `byKeyboard`) and returns
// the bytes of the file it downloads.
let downloads = 0;
async function download(page, selector, byKeyboard = false) {
  const dir = path.join(work, `download-${++downloads}`);
  fs.mkdirSync(dir);
  await browserSession.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no download from ${selector}`)), 10000);
    const listen = (event) => {
      if (event.state === 'inProgress') return;
      clearTimeout(timer);
      browserSession.off('Browser.downloadProgress', listen);
      if (event.state === 'completed') resolve(); else reject(new Error(`download ${event.state}`));
    };
    browserSession.on('Browser.downloadProgress', listen);
  });
  if (byKeyboard) await page.keyboard.press('Enter'); else await page.click(selector);
  await done;
  const [name] = fs.readdirSync(dir);
  return { name, bytes: fs.readFileSync(path.join(dir, name)) };
}

// Types `text` into the control as a user would: select what is there,
// type, and leave it with Tab.
async function typeInto(page, selector, text) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.type(text);
  await page.keyboard.press('Tab');
}

const crlf = (bytes) => Buffer.from(bytes.toString('latin1').replace(/\n/g, '\r\n'), 'latin1');

before(async () => {
  assert.ok(fs.existsSync(cli), `SYSCONV=${process.env.SYSCONV} is not the command-line program`);
  assert.ok(fs.existsSync(pageFile), `SYSCONV_PAGE=${process.env.SYSCONV_PAGE} is not the page`);
  const executablePath = process.env.CHROMIUM || onPath('chromium');
  assert.ok(executablePath, 'chromium is not on PATH; install Debian\'s chromium or set CHROMIUM');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'sysconv-editor-'));
  fs.mkdirSync(artifacts, { recursive: true });
  fs.copyFileSync(example, path.join(work, 'SYSTEM.INI'));
  runCli(work, 'SYSTEM.INI');
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // headless: false keeps puppeteer's own --headless out; the one above is used.
  browser = await puppeteer.launch({ executablePath, headless: false, args });
  browserSession = await browser.target().createCDPSession();
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('edits of the example save the bytes the command-line program makes of them', async () => {
  const expected = cliResult('edits', [
    ['TRACK_COLOR', 'magenta'],
    ['TRACK_HZ', '250,500,1000,2000,4000,6000,8000,9000,0,0'],
    ['BASELEVEL2', '-50,-50,-40,-50,-50,-50,-50,-50,-50,-50'],
    ['TERM_NAME', 'PRAXIS NORD 2'],
  ]);
  const page = await openPage();
  await openFile(page, path.join(work, 'SYSTEM.DAT'));
  assert.equal(await statusOf(page), 'Opened SYSTEM.DAT, read as a SYSTEM.DAT.');

  await page.select('#setting-TRACK_COLOR select', 'magenta');
  await typeInto(page, '#setting-TRACK_HZ input[data-cell="1.8"]', '9000');
  await typeInto(page, '#setting-BASELEVEL input[data-cell="2.3"]', '-40');
  await typeInto(page, '#setting-TERM_NAME input', 'PRAXIS NORD 2');
  for (const key of ['TRACK_COLOR', 'TRACK_HZ', 'BASELEVEL', 'TERM_NAME']) {
    assert.ok(await page.$(`#setting-${key}.edited`), `${key} is not marked as edited`);
  }
  assert.equal(await page.$('#setting-BAUDRATE.edited'), null);
  await page.evaluate(() => document.getElementById('setting-TRACK_COLOR').scrollIntoView());
  await page.screenshot({ path: path.join(artifacts, 'editor.png') });

  const dat = await download(page, '#save-dat');
  assert.equal(dat.name, 'SYSTEM.DAT');
  assert.ok(dat.bytes.equals(expected.dat), 'the saved SYSTEM.DAT differs from the command-line program\'s');
  const windowsText = await download(page, '#save-text');
  assert.equal(windowsText.name, 'SYSTEM.INI');
  assert.ok(windowsText.bytes.equals(crlf(expected.text)), 'the CR LF text form differs');
  await page.select('#line-ends', 'lf');
  const unixText = await download(page, '#save-text');
  assert.ok(unixText.bytes.equals(expected.text), 'the LF text form differs');
  await page.close();
});

test('a text form opens with the messages the conversion prints, by line', async () => {
  const file = path.join(work, 'site.ini');
  fs.writeFileSync(file, '; a site\r\nBAUDRATE=9600\r\nSPEED=3\r\nTRACK_COLOR=purple\r\nPRINTER\r\n');
  const page = await openPage();
  await openFile(page, file);
  assert.equal(await statusOf(page), 'Opened site.ini, read as a text form.');
  const messages = await fileMessages(page);
  for (const line of ["Unknown Parameter 'SPEED' in line 3", "Unknown color 'purple'", "Missing value for 'PRINTER' in line 5"]) {
    assert.ok(messages.includes(line), `"${line}" is not shown in:\n${messages}`);
  }
  assert.equal(await page.$eval('#setting-BAUDRATE input', (input) => input.value), '9600');
  assert.equal(await page.$eval('#setting-TRACK_COLOR select', (select) => select.value), 'black');
  await page.close();
});

test('the check\'s findings stand beside their setting, from the file and while typing', async () => {
  const file = path.join(work, 'typos.ini');
  fs.writeFileSync(file, 'BAUDRATE=1152OO\nPRINTER=GEBE2\n');
  const page = await openPage();
  await openFile(page, file);
  assert.equal(await notesOf(page, 'BAUDRATE'), "Line 1: BAUDRATE: '1152OO' is not wholly a number, read as 1152");
  assert.equal(await notesOf(page, 'PRINTER'), "Line 2: PRINTER: 'GEBE2' is not a printer name, the setting stays as it was");
  await page.click('#setting-TERM_NAME input', { clickCount: 3 });
  await page.keyboard.type('A NAME OF FORTY-FIVE CHARACTERS, A BIT TOO LONG');
  await page.waitForFunction(() => document.querySelector('#setting-TERM_NAME .notes').innerText.includes('While typing'));
  assert.match(await notesOf(page, 'TERM_NAME'), /^While typing: TERM_NAME: '.*' is cut to 41 characters$/);
  await page.keyboard.press('Tab');
  assert.match(await notesOf(page, 'TERM_NAME'), /^TERM_NAME: '.*' is cut to 41 characters$/);
  assert.equal(await page.$eval('#setting-TERM_NAME input', (input) => input.value),
    'A NAME OF FORTY-FIVE CHARACTERS, A BIT TO');
  await page.close();
});

test('a value is taken as the converter takes it, with its message beside it', async () => {
  const page = await openPage();
  await typeInto(page, '#setting-SV_FREQ input[data-cell="1.3"]', '0');
  // A zero-ended list ends at its first 0; the entries after it are kept
  // but marked, since the text form does not show them.
  const entries = await page.$$eval('#setting-SV_FREQ input',
    (inputs) => inputs.map((input) => `${input.value}${input.classList.contains('past-end') ? ' past' : ''}`));
  assert.deepEqual(entries, ['3', '4', '0 past', '6 past', '7 past', '0 past', '0 past', '0 past', '0 past', '0 past']);
  await typeInto(page, '#setting-BRIGHTNESS input', '300');
  assert.equal(await page.$eval('#setting-BRIGHTNESS input', (input) => input.value), '44');
  await typeInto(page, '#setting-SYSTEM_MODE input', '1');
  assert.ok((await fileMessages(page)).includes("Leerer oder fehlender 'Threshold1=' Eintrag"));
  await typeInto(page, '#setting-TERM_NAME input', ' ');
  assert.match(await notesOf(page, 'TERM_NAME'), /Missing value for 'TERM_NAME' in line 98/);
  assert.equal(await page.$eval('#setting-TERM_NAME input', (input) => input.value), 'TESTTERMINAL');
  await page.close();
});

test('a file that is not a SYSTEM.DAT shows the program\'s message and changes nothing', async () => {
  const page = await openPage();
  await typeInto(page, '#setting-BAUDRATE input', '9600');
  const broken = path.join(work, 'broken.DAT');
  fs.writeFileSync(broken, Buffer.from('QVR \x10\x00\x00\x00garbage', 'latin1'));
  await openFile(page, broken);
  assert.equal(await statusOf(page), 'broken.DAT was not opened: it is not a SYSTEM.DAT. The settings below are unchanged.');
  assert.match(await fileMessages(page), /Possibly not SYSTEM\.DAT file/);
  assert.equal(await page.$eval('#setting-BAUDRATE input', (input) => input.value), '9600');

  const renamed = path.join(work, 'SYSTEM.INI.txt');
  fs.writeFileSync(renamed, 'BAUDRATE=19200\n');
  await openFile(page, renamed);
  assert.match(await fileMessages(page),
    /Possibly not SYSTEM\.DAT file\nHint: SYSTEM\.INI\.txt is a text form; give it a name ending in \.INI to compile it/);
  await page.close();
});

test('a file dropped on the page opens', async () => {
  const page = await openPage();
  const bytes = [...fs.readFileSync(path.join(work, 'SYSTEM.DAT'))];
  await page.evaluate((content) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(content)], 'dropped.dat'));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.getElementById('settings').dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, bytes);
  await page.waitForFunction(() => document.getElementById('file-status').textContent.startsWith('Opened'));
  assert.equal(await statusOf(page), 'Opened dropped.dat, read as a SYSTEM.DAT.');
  assert.equal(await page.$eval('#drop-cover', (cover) => cover.classList.contains('shown')), false);
  await page.close();
});

test('the page works by keyboard alone', async () => {
  const expected = cliResult('keyboard', [['SYSTEM_MODE', '1']]);
  const page = await openPage();
  const focused = () => page.evaluate(() => document.activeElement.id);
  const target = await page.$eval('#setting-SYSTEM_MODE input', (input) => input.id);
  let presses = 0;
  while ((await focused()) !== target) {
    assert.ok(++presses < 20, 'Tab does not reach the first setting');
    await page.keyboard.press('Tab');
  }
  await page.keyboard.press('Backspace');
  await page.keyboard.type('1');
  await page.keyboard.press('Tab');
  while ((await focused()) !== 'save-dat') {
    assert.ok(++presses < 40, 'Shift+Tab does not reach the save button');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
  }
  const dat = await download(page, '#save-dat', true);
  assert.ok(dat.bytes.equals(expected.dat), 'the SYSTEM.DAT saved by keyboard differs');
  // Every control has a name a screen reader can say.
  const unnamed = await page.$$eval('input, select, button', (controls) => controls
    .filter((control) => !(control.labels && control.labels.length) && !control.getAttribute('aria-label') &&
                         !(control.tagName === 'BUTTON' && control.textContent.trim()))
    .map((control) => control.outerHTML.slice(0, 80)));
  assert.deepEqual(unnamed, []);
  await page.close();
});

test('the page fits at 200 % zoom', async () => {
  const page = await openPage({ width: 640, height: 400, deviceScaleFactor: 2 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the window`);
  await page.screenshot({ path: path.join(artifacts, 'editor-200.png') });
  await page.close();
});

test('no request leaves the page and nothing breaks its policy', async () => {
  const page = await openPage();
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
  for (const rule of ["default-src 'none'", "connect-src 'none'", "form-action 'none'"]) assert.ok(policy.includes(rule), rule);
  assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|https?:|\*/);
  // A request the page tried would show as a violation.
  const blocked = await page.evaluate(() => fetch('data:text/plain,x').then(() => 'fetched', () => 'blocked'));
  assert.equal(blocked, 'blocked');
  problems.splice(0, problems.length, ...problems.filter((problem) => !problem.includes('data:text/plain,x')));
  await page.close();
  assert.deepEqual(problems, []);
});
