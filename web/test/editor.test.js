// Drives sysconv.html in the system's chromium: whatever edits are made
// through its controls, in whatever order, the files it saves must be byte
// for byte what the command-line program's --set makes of the opened file
// with the same values, and what its conversions make of that; findings,
// search, undo, compare, large files, layout and accessibility are each
// tried as a technician would, without a single request leaving the page.
// Needs SYSCONV (the command-line program) and SYSCONV_PAGE (sysconv.html);
// CHROMIUM names the browser when `chromium` on PATH is not the one.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');

const cli = path.resolve(process.env.SYSCONV || '');
const pageFile = path.resolve(process.env.SYSCONV_PAGE || '');
const example = path.resolve(__dirname, '../../examples/SYSTEM.INI');
const artifacts = path.join(__dirname, 'artifacts');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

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
let executablePath;
let browser;
let browserSession;
const problems = [];  // CSP violations, page errors and requests, from every page

// The command-line program in `dir`; a status other than 0 fails the test.
function runCli(dir, ...args) {
  return execFileSync(cli, args, { cwd: dir, encoding: 'utf8' });
}

let cliRuns = 0;
// What the command-line program makes of a document (bytes, under `name`):
// the document itself, its SYSTEM.DAT and the canonical text of that, with
// LF and CR LF ends.
function made(name, bytes) {
  const dir = path.join(work, `cli-${++cliRuns}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, name), bytes);
  let binary = name;
  if (name.toLowerCase().endsWith('.ini')) {
    try {
      execFileSync(cli, [name], { cwd: dir, encoding: 'utf8', stdio: 'pipe' });
    } catch (error) {
      // A status of 1 is a conversion with messages; the file is written.
      if (!fs.existsSync(path.join(dir, name.replace(/\.ini$/i, '.DAT')))) throw error;
    }
    binary = name.replace(/\.ini$/i, '.DAT');
  }
  runCli(dir, binary);
  const dat = fs.readFileSync(path.join(dir, binary));
  const lf = fs.readFileSync(path.join(dir, 'SYSTEM.INI.decompiled'));
  fs.rmSync(dir, { recursive: true, force: true });
  return { own: Buffer.from(bytes), dat, lf, crlf: crlf(lf) };
}

// What sysconv --set makes of a document (bytes, under `name`) with the
// values `lines` ([rowKey, value]): the document's new bytes, or null
// where it refuses them.
function setByCli(name, bytes, lines) {
  const dir = path.join(work, `set-${++cliRuns}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, name), bytes);
  const args = [];
  for (const [key, value] of lines) args.push('--set', `${key}=${value}`);
  const result = spawnSync(cli, [...args, name], { cwd: dir, encoding: 'utf8' });
  const edited = result.status === 0 ? fs.readFileSync(path.join(dir, name)) : null;
  fs.rmSync(dir, { recursive: true, force: true });
  return edited;
}

// The page's document before a file is opened: the SYSTEM.DAT of the
// built-in defaults, as the command line makes it of a text without
// settings.
function defaultsDat() {
  const dir = fs.mkdtempSync(path.join(work, 'defaults-'));
  fs.writeFileSync(path.join(dir, 'EMPTY.INI'), '');
  runCli(dir, 'EMPTY.INI');
  const bytes = fs.readFileSync(path.join(dir, 'EMPTY.DAT'));
  fs.rmSync(dir, { recursive: true, force: true });
  return bytes;
}

// The example with one line's value replaced, its comment kept.
function editLine(text, key, value) {
  const line = new RegExp(`^${key}=[^\\t;]*?( *[\\t;]|\\n)`, 'm');
  assert.match(text, line, `the example has no line ${key}=`);
  return text.replace(line, (_, rest) => `${key}=${value}${rest}`);
}

// Each row's value in a canonical text, by its key.
function valuesOf(text) {
  const values = new Map();
  for (const line of text.toString('latin1').split('\n')) {
    const match = /^([A-Za-z_0-9]+)=(.*)$/.exec(line);
    if (!match) continue;
    values.set(match[1], match[2].split('\t')[0].split(' ;')[0]);
  }
  return values;
}

async function clearStorage(page) {
  const session = await page.createCDPSession();
  await session.send('Storage.clearDataForOrigin', { origin: 'file://', storageTypes: 'indexeddb' });
  await session.detach();
}

// Waits until the page has every answer of its worker painted: the core
// runs apart from the page, so what a control does shows a moment later.
const settle = (page) => page.waitForFunction(() => document.body.classList.contains('ready') &&
  !document.body.hasAttribute('aria-busy'), { polling: 'mutation', timeout: 120000 });

// Clicks, selections and keys wait for what they set off to be painted.
function settling(page) {
  const click = page.click.bind(page);
  const select = page.select.bind(page);
  const press = page.keyboard.press.bind(page.keyboard);
  page.click = async (...args) => { await click(...args); await settle(page); };
  page.select = async (...args) => { const chosen = await select(...args); await settle(page); return chosen; };
  page.keyboard.press = async (...args) => { await press(...args); await settle(page); };
  return page;
}

async function openPage(viewport = { width: 1280, height: 800 }, into = browser, fresh = true) {
  const page = await into.newPage();
  await page.setViewport(viewport);
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const url = request.url();
    if (url !== pathToFileURL(pageFile).href && !url.startsWith('blob:')) problems.push(`request: ${url.slice(0, 80)}`);
  });
  // Unsaved edits ask before a page closes: closed all the same, unless a
  // test answers itself.
  // The answer may reach a page that its browser has closed meanwhile,
  // which is gone as the answer asked.
  page.on('dialog', (dialog) => {
    if (dialog.type() === 'beforeunload' && page.leaveUnsaved !== false) dialog.accept().catch(() => {});
  });
  // Each test starts without the session an earlier one left in the
  // browser's storage.
  if (fresh) await clearStorage(page);
  await page.goto(pathToFileURL(pageFile).href);
  await page.waitForSelector('body.ready, body.failed', { timeout: 10000 });
  assert.equal(await page.$eval('body', (body) => body.className), 'ready', await statusOf(page));
  return settling(page);
}

const statusOf = (page) => page.$eval('#file-status', (node) => node.textContent);
const panelText = (page) => page.$eval('#findings', (node) => node.innerText);
const notesOf = (page, key) => page.$eval(`#setting-${key} .notes`, (node) => node.innerText);
// The same without the line each finding names first.
const notesAsSaid = async (page, key) => (await notesOf(page, key)).replace(/^Line [\d,]+: /gm, '');
const valueOf = (page, selector) => page.$eval(selector, (input) => input.value);
const shownKeys = (page) => page.$$eval('#settings .setting:not([hidden]) h3', (heads) => heads.map((head) => head.firstChild.textContent));

async function compareWith(page, file) {
  await (await page.$('#compare-file')).uploadFile(file);
  await page.waitForFunction((name) => document.getElementById('compare-name').textContent === name &&
    !document.getElementById('compare').hidden, {}, path.basename(file));
}

async function openFile(page, file, selector = '#open-file') {
  const before = await statusOf(page);
  const input = await page.$(selector);
  await input.uploadFile(file);
  await page.waitForFunction((old) => {
    const status = document.getElementById('file-status').textContent;
    return status !== old && !status.startsWith('Reading');
  }, { timeout: 60000 }, before);
  await settle(page);
}

// Clicks `selector` (or presses Enter on it, with `byKeyboard`, or calls
// `byKeyboard` where it is a function that presses keys) and returns
// the bytes of the file it downloads. Headless Chromium now and then lets a
// click on a download pass without starting one (about one in a hundred,
// one right after another); a click that starts none within two seconds is
// made again, twice at most, and the download that begins is the one
// waited for.
let downloads = 0;
async function download(page, selector, byKeyboard = false) {
  const dir = path.join(work, `download-${++downloads}`);
  fs.mkdirSync(dir);
  await browserSession.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  let begun = null;
  const began = (event) => { begun ??= event.guid; };
  const done = new Promise((resolve, reject) => {
    const listen = (event) => {
      if (event.guid !== begun || event.state === 'inProgress') return;
      browserSession.off('Browser.downloadProgress', listen);
      if (event.state === 'completed') resolve(); else reject(new Error(`download ${event.state}`));
    };
    browserSession.on('Browser.downloadProgress', listen);
  });
  browserSession.on('Browser.downloadWillBegin', began);
  try {
    for (let click = 0; begun === null; ++click) {
      if (click === 3) throw new Error(`no download from ${selector}`);
      if (typeof byKeyboard === 'function') await byKeyboard();
      else if (byKeyboard) await page.keyboard.press('Enter');
      else await page.click(selector);
      for (let waited = 0; begun === null && waited < 2000; waited += 50) await new Promise((r) => setTimeout(r, 50));
    }
  } finally {
    browserSession.off('Browser.downloadWillBegin', began);
  }
  await Promise.race([done, new Promise((_, reject) => setTimeout(() => reject(new Error(`download from ${selector} did not end`)), 10000))]);
  const [name] = fs.readdirSync(dir);
  const bytes = fs.readFileSync(path.join(dir, name));
  fs.rmSync(dir, { recursive: true, force: true });
  return { name, bytes };
}

// The four files the page saves that the command line makes too: the
// document in its own form, SYSTEM.DAT and the canonical text with CR LF
// and with LF line ends.
async function savedFiles(page, textForm) {
  const own = await download(page, textForm ? '#save-text' : '#save-dat');
  const dat = textForm ? await download(page, '#save-dat') : own;
  await page.select('#line-ends', 'crlf');
  const windows = await download(page, '#save-canonical');
  await page.select('#line-ends', 'lf');
  const unix = await download(page, '#save-canonical');
  return { own: own.bytes, dat: dat.bytes, crlf: windows.bytes, lf: unix.bytes };
}

function assertSame(saved, expected, what) {
  assert.ok(saved.own.equals(expected.own), `${what}: the saved document differs from --set's:\n${saved.own}\n---\n${expected.own}`);
  assert.ok(saved.dat.equals(expected.dat), `${what}: the saved SYSTEM.DAT differs from the command-line program's`);
  assert.ok(saved.lf.equals(expected.lf), `${what}: the LF text form differs:\n${saved.lf}\n---\n${expected.lf}`);
  assert.ok(saved.crlf.equals(expected.crlf), `${what}: the CR LF text form differs`);
}

// Types `text` into the control as a user would: select what is there,
// type, and leave it with Tab.
async function typeInto(page, selector, text) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.press('Backspace');
  if (text !== '') await page.keyboard.type(text);
  await page.keyboard.press('Tab');
}

// Pastes `text` into the control, as from a spreadsheet (a tab and all),
// and leaves it.
async function pasteInto(page, selector, text) {
  await page.$eval(selector, (input, pasted) => {
    input.focus();
    input.value = pasted;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
    input.blur();
  }, text);
  await settle(page);
}

async function runAxe(page, what) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  }));
  const violations = result.violations.map((violation) =>
    `${violation.id}: ${violation.help} (${violation.nodes.length}): ${violation.nodes.slice(0, 3).map((node) => node.html).join(' | ')}`);
  assert.deepEqual(violations, [], `axe-core finds violations ${what}`);
  return result.passes.length;
}

const crlf = (bytes) => Buffer.from(bytes.toString('latin1').replace(/\n/g, '\r\n'), 'latin1');

// Small and seeded: the same seed makes the same edits.
function random(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, int: (n) => Math.floor(next() * n), pick: (items) => items[Math.floor(next() * items.length)] };
}

before(async () => {
  assert.ok(fs.existsSync(cli), `SYSCONV=${process.env.SYSCONV} is not the command-line program`);
  assert.ok(fs.existsSync(pageFile), `SYSCONV_PAGE=${process.env.SYSCONV_PAGE} is not the page`);
  executablePath = process.env.CHROMIUM || onPath('chromium');
  assert.ok(executablePath, 'chromium is not on PATH; install Debian\'s chromium or set CHROMIUM');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'sysconv-editor-'));
  fs.mkdirSync(artifacts, { recursive: true });
  fs.copyFileSync(example, path.join(work, 'SYSTEM.INI'));
  runCli(work, 'SYSTEM.INI');
  runCli(work, 'SYSTEM.DAT');
  browser = await launch('profile');
  browserSession = await browser.target().createCDPSession();
});

async function launch(profile) {
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, profile)}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // headless: false keeps puppeteer's own --headless out; the one above is used.
  return puppeteer.launch({ executablePath, headless: false, args });
}

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('edits of the example save the bytes the command-line program makes of them', async () => {
  const lines = [
    ['TRACK_COLOR', 'magenta'],
    ['TRACK_HZ', '250,500,1000,2000,4000,6000,8000,9000,0,0'],
    ['BASELEVEL2', '-50,-50,-60,-50,-50,-50,-50,-50,-50,-50'],
    ['TERM_NAME', 'PRAXIS NORD 2'],
  ];
  const page = await openPage();
  for (const name of ['SYSTEM.DAT', 'SYSTEM.INI']) {
    const file = path.join(work, name);
    await openFile(page, file);
    assert.match(await statusOf(page), new RegExp(`^Opened ${name.replace('.', '\\.')}, read as`));
    await page.select('#setting-TRACK_COLOR select', 'magenta');
    await typeInto(page, '#setting-TRACK_HZ input[data-cell="1.8"]', '9000');
    await typeInto(page, '#setting-BASELEVEL input[data-cell="2.3"]', '-60');
    await typeInto(page, '#setting-TERM_NAME input', 'PRAXIS NORD 2');
    for (const key of ['TRACK_COLOR', 'TRACK_HZ', 'BASELEVEL', 'TERM_NAME']) {
      assert.ok(await page.$(`#setting-${key}.edited`), `${key} is not marked as edited`);
    }
    assert.equal(await page.$('#setting-BAUDRATE.edited'), null);
    const expected = made(name, setByCli(name, fs.readFileSync(file), lines));
    assertSame(await savedFiles(page, name.endsWith('.INI')), expected, `four edits of ${name}`);
  }
  // The text form keeps its comments: only the four lines changed.
  const saved = (await download(page, '#save-text')).bytes.toString('latin1').split('\n');
  const example = fs.readFileSync(path.join(work, 'SYSTEM.INI'), 'latin1').split('\n');
  assert.equal(saved.length, example.length);
  assert.equal(saved.filter((line, i) => line !== example[i]).length, 4);
  await page.close();
});

// The seeded differential test: random edits through the page's own
// controls, odd values typed and pasted among them, undone, redone,
// reverted and set back to the value as opened; after each, the four saved
// files are those --set makes of the opened file with the values the edits
// leave, and the conversions of that. The test keeps those values itself:
// one per edited row with its latest value, none for a row whose value is
// set back to its text as opened, and none the command line refuses, which
// the page must refuse too, saying why: an edit the page takes and --set
// refuses is a difference.
const kOddValues = ['1,5', '0x1F', '\uFF11\uFF12', '12abc', '--5', '1-2', '1e', '', ' ', '+4', ' 12 ', '300', '65536',
  '-1', '99999999999', '4294967296', '007', '-2147483649'];
const kOddTexts = ['PRAXIS NORD', 'A;B', 'Überall ÄÖÜ', '', '  trimmed  ', 'X'.repeat(50), 'Praxis\tNord', 'Ä'.repeat(21)];
const kZeroEnded = new Set(['SV_FREQ', 'Weight', 'PROT_FREQ']);

async function differential(seed, file, steps) {
  const rng = random(seed);
  const page = await openPage();
  await openFile(page, file);
  assert.match(await statusOf(page), /^Opened /);
  const name = path.basename(file);
  const textForm = name.toLowerCase().endsWith('.ini');
  const openedBytes = fs.readFileSync(file);
  const openedValues = valuesOf(made(name, openedBytes).lf);
  const controls = await page.$$eval('#settings .setting', (boxes) => boxes.map((box) => {
    const key = box.id.slice('setting-'.length);
    const cells = [...box.querySelectorAll('input[data-cell]')];
    const rowKeys = [...box.querySelectorAll('th[scope=row]')].map((th) => th.textContent);
    const select = box.querySelector('select');
    return {
      key,
      kind: cells.length > 0 ? 'cells' : box.querySelector('input[type=checkbox]') ? 'flag' : select ? 'select' : 'text',
      rowKeys,
      columns: rowKeys.length > 0 ? cells.length / rowKeys.length : 1,
      options: select ? [...select.options].map((option) => option.value) : [],
      isText: !!box.querySelector('input.wide'),
    };
  }));
  const opened = (control, rowKey) => openedValues.get(rowKey) ?? Array(control.columns).fill('0').join(',');

  let lines = [];  // [rowKey, value], in order
  let expected = made(name, openedBytes);
  const undo = [];
  const redo = [];
  // The values as they are to be: taken where --set takes them, and then
  // what it makes of the file the page must save.
  const change = (next) => {
    if (JSON.stringify(next) === JSON.stringify(lines)) return true;
    const edited = setByCli(name, openedBytes, next);
    if (edited === null) return false;
    undo.push([lines, expected]);
    redo.length = 0;
    lines = next;
    expected = made(name, edited);
    return true;
  };
  const setRow = (control, rowKey, value) => {
    const next = lines.filter(([key]) => key !== rowKey);
    if (value !== opened(control, rowKey)) next.push([rowKey, value]);
    return change(next);
  };
  const log = [];
  let agreed = 0;
  // A value --set refuses is refused by the page, which says why; one it
  // takes, the page takes.
  const refused = async (control, taken) => {
    const notes = await notesOf(page, control.key);
    if (!taken) assert.match(notes, /Not taken: |A cell holds one number/, `the page took what --set refuses: ${log.join('; ')}`);
    else assert.doesNotMatch(notes, /Not taken: /, `the page refused what --set takes: ${log.join('; ')}`);
    ++agreed;
  };

  for (let step = 0; step < steps; ++step) {
    const roll = rng.next();
    const control = rng.pick(controls);
    const selector = `#setting-${control.key}`;
    if (roll < 0.08 && undo.length > 0) {
      log.push('undo');
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      redo.push([lines, expected]);
      [lines, expected] = undo.pop();
    } else if (roll < 0.13 && redo.length > 0) {
      log.push('redo');
      await page.click('#redo');
      undo.push([lines, expected]);
      [lines, expected] = redo.pop();
    } else if (roll < 0.2 && lines.length > 0) {
      const [rowKey] = rng.pick(lines);
      const owner = controls.find((c) => c.key === rowKey || c.rowKeys.includes(rowKey));
      log.push(`revert ${owner.key}`);
      await page.click(`#setting-${owner.key} .edited-info button`);
      change(lines.filter(([key]) => !(key === owner.key || owner.rowKeys.includes(key))));
    } else if (control.kind === 'flag') {
      const box = `${selector} input[type=checkbox]`;
      if (await page.$eval(box, (input) => input.disabled)) continue;
      log.push(`flag ${control.key}`);
      const was = await page.$eval(box, (input) => input.checked);
      await page.click(box);
      await refused(control, setRow(control, control.key, was ? '0' : '1'));
    } else if (control.kind === 'select') {
      const current = await page.$eval(`${selector} select`, (select) => select.value);
      const other = `${selector} input[id$="-other"]`;
      const choice = rng.next() < 0.3 ? opened(control, control.key) : rng.pick(control.options);
      if (choice === 'other' || (!control.options.includes(choice) && await page.$(other))) {
        if (current !== 'other') await page.select(`${selector} select`, 'other');
        const typed = choice === 'other' ? rng.pick([...kOddValues, String(rng.int(20))]) : choice;
        if (typed === await valueOf(page, other)) continue;
        log.push(`${control.key} other ${JSON.stringify(typed)}`);
        await typeInto(page, other, typed);
        await refused(control, setRow(control, control.key, typed.trim()));
      } else {
        if (choice === current || !control.options.includes(choice)) continue;
        log.push(`${control.key} = ${choice}`);
        await page.select(`${selector} select`, choice);
        await refused(control, setRow(control, control.key, choice));
      }
    } else if (control.kind === 'text') {
      const input = `${selector} input`;
      const typed = rng.next() < 0.25 ? opened(control, control.key)
        : control.isText ? rng.pick(kOddTexts) : rng.pick([...kOddValues, String(rng.int(100000) - 50000)]);
      if (typed === await valueOf(page, input)) continue;
      log.push(`${control.key} ${JSON.stringify(typed)}`);
      // Typed where a keyboard can type it; a tab comes pasted.
      if (typed.includes('\t')) await pasteInto(page, input, typed);
      else await typeInto(page, input, typed);
      await refused(control, setRow(control, control.key, typed.trim()));
    } else {
      const r = rng.int(control.rowKeys.length);
      const c = rng.int(control.columns);
      const rowKey = control.rowKeys[r];
      const cell = `${selector} input[data-cell="${r + 1}.${c + 1}"]`;
      const entries = await page.$$eval(`${selector} tbody tr:nth-child(${r + 1}) input`, (inputs) => inputs.map((input) => input.value));
      const openedEntries = opened(control, rowKey).split(',');
      const typed = rng.next() < 0.3 ? (openedEntries[c] ?? '0')
        : rng.pick([...kOddValues, String(rng.int(200) - 100), '0']);
      if (typed === entries[c]) continue;
      log.push(`${rowKey}[${c + 1}] ${JSON.stringify(typed)}`);
      await typeInto(page, cell, typed);
      const entry = typed.trim();
      if (kZeroEnded.has(control.key) && (entry === '' || /^[+-]?0+$/.test(entry))) {
        // A 0 or nothing ends a zero-ended list there: its line holds the
        // entries before the cell, up to the list's own end.
        const end = entries.findIndex((value) => value === '0');
        const kept = entries.slice(0, Math.min(c, end === -1 ? entries.length : end));
        await refused(control, setRow(control, rowKey, kept.length > 0 ? kept.join(',') : '0'));
      } else if (entry === '' || /[\s,;]/.test(entry)) {
        // One number a cell: the page refuses the rest and says so.
        assert.match(await notesOf(page, control.key), /A cell holds one number/, log.join('; '));
      } else {
        entries[c] = entry;
        let count = entries.length;
        if (kZeroEnded.has(control.key)) {
          count = c + 1;
          for (let i = c + 1; i < entries.length; ++i) if (entries[i] !== '0') count = i + 1;
        }
        await refused(control, setRow(control, rowKey, entries.slice(0, count).join(',')));
      }
    }
    assertSame(await savedFiles(page, textForm), expected, `seed ${seed}, after ${log.join('; ')}`);
  }
  await page.close();
  return { actions: log.length, agreed };
}

test('random edits through the controls save what the command line makes of the same lines', async (t) => {
  // A SYSTEM.DAT of mode 1 with attenuations at their limits, and a text
  // form with a line end missing at its end.
  const dir = fs.mkdtempSync(path.join(work, 'differential-'));
  let text = fs.readFileSync(example, 'utf8');
  text = editLine(text, 'SYSTEM_MODE', '1');
  text = editLine(text, 'ATTENUATION', '50,-50,40');
  fs.writeFileSync(path.join(dir, 'mode1.INI'), text);
  runCli(dir, 'mode1.INI');
  fs.writeFileSync(path.join(dir, 'site.ini'), 'BAUDRATE=9600\r\nSV_FREQ=3,4,0,6\r\nBASELEVEL1=-30,-40\r\nTERM_NAME=SITE A');
  const runs = [await differential(20261218, path.join(dir, 'mode1.DAT'), 45), await differential(7, path.join(dir, 'site.ini'), 45)];
  const actions = runs.reduce((sum, run) => sum + run.actions, 0);
  const agreed = runs.reduce((sum, run) => sum + run.agreed, 0);
  t.diagnostic(`differential: ${actions} edits, undos, redos and reverts, each saved three ways and compared; ` +
    `the page took or refused as --set did in ${agreed} of ${agreed} edits`);
});

test('an edit that would also change another setting is refused, saying so, and the edits before it are kept', async () => {
  // In the example's SYSTEM.DAT a first baselevel of -30 would limit
  // ATTENUATION's first entry to 30: --set refuses it, and so does the page.
  const page = await openPage();
  const file = path.join(work, 'SYSTEM.DAT');
  await openFile(page, file);
  await typeInto(page, '#setting-ATTENUATION input[data-cell="1.1"]', '40');
  await typeInto(page, '#setting-BASELEVEL input[data-cell="1.1"]', '-30');
  // Of the two edits together, the message names the value they would not
  // keep.
  assert.equal(await notesOf(page, 'BASELEVEL'), 'Not taken: sysconv: SYSTEM.DAT: ATTENUATION=40,50,50 would read back as ' +
    '30,50,50, so the file is left as it was. BASELEVEL1 keeps its value.');
  assert.equal(await valueOf(page, '#setting-BASELEVEL input[data-cell="1.1"]'), '-50');
  assert.equal(await valueOf(page, '#setting-ATTENUATION input[data-cell="1.1"]'), '40');
  assert.equal(await page.$('#setting-BASELEVEL.edited'), null);
  // A baselevel that leaves ATTENUATION as it is, is taken.
  await typeInto(page, '#setting-BASELEVEL input[data-cell="1.1"]', '-45');
  assert.equal(await notesOf(page, 'BASELEVEL'), '');
  assertSame(await savedFiles(page, false), made('SYSTEM.DAT', setByCli('SYSTEM.DAT', fs.readFileSync(file), [
    ['ATTENUATION', '40,50,50'], ['BASELEVEL1', '-45,-50,-50,-50,-50,-50,-50,-50,-50,-50']])), 'two edits');
  await page.close();
});

test('a value is typed as text and the core decides: what no record can hold is refused, saying why', async () => {
  const page = await openPage();
  const refusals = [
    ['BAUDRATE', '1,5', '115200', 'BAUDRATE=1,5 is not a number'],
    ['BAUDRATE', '0x1F', '115200', 'BAUDRATE=0x1F is not a number'],
    ['BAUDRATE', '\uFF11\uFF12', '115200', 'BAUDRATE=\uFF11\uFF12 is not a number'],
    ['BAUDRATE', '12abc', '115200', 'BAUDRATE=12abc is not a number'],
    ['BRIGHTNESS', '--5', '30', 'BRIGHTNESS=--5 is not a number'],
    ['BRIGHTNESS', '1e', '30', 'BRIGHTNESS=1e is not a number'],
    ['BRIGHTNESS', '300', '30', 'BRIGHTNESS=300 is not from 0 to 255'],
    ['TERM_NAME', 'A NAME OF FORTY-FIVE CHARACTERS, A BIT TOO LONG', 'TESTTERMINAL',
      'TERM_NAME=A NAME OF FORTY-FIVE CHARACTERS, A BIT TOO LONG is longer than 41 bytes of UTF-8'],
    // 21 characters, 42 bytes.
    ['TERM_NAME', 'Ä'.repeat(21), 'TESTTERMINAL', `TERM_NAME=${'Ä'.repeat(21)} is longer than 41 bytes of UTF-8`],
  ];
  for (const [key, typed, kept, reason] of refusals) {
    await typeInto(page, `#setting-${key} input`, typed);
    assert.equal(await valueOf(page, `#setting-${key} input`), kept, `${key}=${typed}`);
    assert.equal(await notesOf(page, key), `Not taken: sysconv: ${reason}; no file changed. ${key} keeps its value.`);
    assert.equal(await page.$(`#setting-${key}.edited`), null, `${key}=${typed}`);
    assert.equal(await page.$eval(`#setting-${key} input`, (input) => input.type), 'text');
  }
  // A number is taken as the record holds it.
  await typeInto(page, '#setting-BRIGHTNESS input', ' 007');
  assert.equal(await valueOf(page, '#setting-BRIGHTNESS input'), '7');
  assert.equal(await notesOf(page, 'BRIGHTNESS'), '');
  // While typing, the reason is said before the value is left.
  await page.click('#setting-TERM_NAME input', { clickCount: 3 });
  await page.keyboard.type('A NAME OF FORTY-FIVE CHARACTERS, A BIT TOO LONG');
  await page.waitForFunction(() => document.querySelector('#setting-TERM_NAME .notes').innerText.includes('While typing'));
  assert.match(await notesOf(page, 'TERM_NAME'), /\nWhile typing: sysconv: TERM_NAME=.* is longer than 41 bytes of UTF-8; no file changed$/);
  await page.keyboard.press('Tab');
  // A zero-ended list ends at its first 0: a 0 typed into an entry ends it
  // there, the entries after it cleared in the same edit, and says so;
  // undo brings them back, and an emptied cell ends it too.
  const entries = () => page.$$eval('#setting-SV_FREQ input', (inputs) => inputs.map((input) => input.value).join(','));
  await typeInto(page, '#setting-SV_FREQ input[data-cell="1.4"]', '0');
  assert.equal(await entries(), '3,4,5,0,0,0,0,0,0,0');
  assert.equal(await notesOf(page, 'SV_FREQ'), 'The list now ends after entry 3: 3 tones.');
  await announced(page, /^SV_FREQ entry 4 is 0\. The list now ends after entry 3: 3 tones\.$/);
  await page.click('#undo');
  assert.equal(await entries(), '3,4,5,6,7,0,0,0,0,0');
  await typeInto(page, '#setting-SV_FREQ input[data-cell="1.5"]', '');
  assert.equal(await entries(), '3,4,5,6,0,0,0,0,0,0');
  assert.equal(await notesOf(page, 'SV_FREQ'), 'The list now ends after entry 4: 4 tones.');
  // A cell takes one number: "1,5" would move the entries after it.
  await typeInto(page, '#setting-VOLUME input[data-cell="1.2"]', '1,5');
  assert.match(await notesOf(page, 'VOLUME'), /A cell holds one number: '1,5' is not taken/);
  assert.equal(await valueOf(page, '#setting-VOLUME input[data-cell="1.2"]'), '-12');
  await page.close();
});

// What a value may hold is --set's rule, applied by the one edit: a name
// pasted with a tab, or emptied, is refused in a SYSTEM.DAT as in a text
// form, with --set's own reason.
test('a value --set refuses is refused in either form: a pasted tab, an emptied name', async () => {
  const page = await openPage();
  for (const name of ['SYSTEM.DAT', 'SYSTEM.INI']) {
    await openFile(page, path.join(work, name));
    await pasteInto(page, '#setting-TERM_NAME input', 'Praxis\tNord');
    assert.equal(await notesOf(page, 'TERM_NAME'), 'Not taken: sysconv: --set TERM_NAME=Praxis\\x09Nord: a value cannot hold control ' +
      "characters, line separators, bidirectional controls, ';' or bytes that are not UTF-8. TERM_NAME keeps its value.", name);
    assert.equal(await valueOf(page, '#setting-TERM_NAME input'), 'TESTTERMINAL');
    await typeInto(page, '#setting-TERM_NAME input', '');
    assert.equal(await notesOf(page, 'TERM_NAME'), 'Not taken: sysconv: --set TERM_NAME= gives no value: write KEY=VALUE. ' +
      'TERM_NAME keeps its value.', name);
    assert.equal(await page.$eval('#edit-count', (node) => node.textContent), 'No edits');
    assert.equal(setByCli(name, fs.readFileSync(path.join(work, name)), [['TERM_NAME', 'Praxis\tNord']]), null);
  }
  await page.close();
});

test('a text form opens with every finding in one panel, counted, each a link to its setting', async (t) => {
  const file = path.join(work, 'site.ini');
  fs.writeFileSync(file, '; a site\r\nBAUDRATE=1152OO\r\nSPEED=3\r\nTRACK_COLOR=purple\r\nPRINTER\r\nPRINTER=GEBE2\r\nSYSTEM_MODE=1\r\n');
  // What --check says of the file, line by line, is what the panel says,
  // each line's number said once.
  let checked = '';
  try {
    execFileSync(cli, ['--check', 'site.ini'], { cwd: work, encoding: 'utf8', stdio: 'pipe' });
  } catch (error) {
    checked = error.stdout + error.stderr;
  }
  const page = await openPage();
  await openFile(page, file);
  assert.equal(await statusOf(page), 'Opened site.ini, read as a text form.');
  // Collapsed to its counts, the list a click away.
  assert.equal(await page.$eval('#findings-list', (list) => list.hidden), true);
  await page.click('#findings-toggle');
  const panel = await panelText(page);
  const checkLines = checked.split('\n').filter(Boolean).map((line) => line.replace(/^site\.ini:(\d+): (.* in line \1)$/, '$2')
    .replace(/^site\.ini:(\d+): /, 'Line $1: ').replace(/^site\.ini: /, ''));
  assert.ok(checkLines.length >= 8, checked);
  assert.ok(checkLines.some((line) => /^Missing value for 'PRINTER' in line 5$/.test(line)), checkLines.join('\n'));
  for (const line of checkLines) assert.ok(panel.includes(line), `"${line}" is not in the panel:\n${panel}`);
  assert.doesNotMatch(panel, /Line (\d+): [^\n]* in line \1\b/);
  assert.match(panel, new RegExp(`^Findings \\(${checkLines.length}\\)`));
  // The German warnings of the completion pass have English beside them.
  assert.match(panel, /Leerer oder fehlender 'Threshold1=' Eintrag \(In mode 1 every tone of the classic test needs a row of thresholds: Threshold1 is empty or missing\.\)/);
  // Beside a setting, its mark and its findings.
  assert.equal(await page.$eval('#setting-BAUDRATE .mark.found', (mark) => mark.textContent), '1 finding');
  assert.equal(await notesOf(page, 'BAUDRATE'), "Line 2: BAUDRATE: '1152OO' is not wholly a number, read as 1152");
  // A link scrolls to its setting and focuses its control.
  await page.click('#findings a[data-setting]');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.setting').id), 'setting-BAUDRATE');
  // Only what an edit changed is announced; the panel is no live region.
  assert.equal(await page.$$eval('#findings [aria-live], #findings [role=alert], #findings [role=status]', (n) => n.length), 0);
  await typeInto(page, '#setting-BAUDRATE input', '9600');
  await page.waitForFunction(() => document.getElementById('announce').textContent !== '');
  assert.equal(await page.$eval('#announce', (node) => node.textContent), 'BAUDRATE is 9600.');
  const passes = await runAxe(page, 'with a file with findings open');
  t.diagnostic(`axe-core: 0 violations, ${passes} rules passed, with a file with findings open`);
  await page.screenshot({ path: path.join(artifacts, 'findings.png') });

  // A refused file is said as a failure and changes nothing: no question,
  // the same findings, marks and edit.
  const marks = () => page.$$eval('#settings .marks', (all) => all.map((m) => m.innerText).join('|'));
  const marksBefore = await marks();
  const panelBefore = await panelText(page);
  const broken = path.join(work, 'broken.DAT');
  fs.writeFileSync(broken, Buffer.from('QVR \x10\x00\x00\x00garbage', 'latin1'));
  let asked = 0;
  page.on('dialog', (dialog) => { ++asked; dialog.accept(); });
  await openFile(page, broken);
  assert.equal(await statusOf(page), 'broken.DAT was not opened: it is not a SYSTEM.DAT. The settings below are as they were.');
  assert.equal(await page.$eval('#file-status', (node) => node.className), 'failed');
  assert.equal(await page.$eval('#file-status', (node) => getComputedStyle(node).color), 'rgb(138, 28, 0)');
  const error = await page.$eval('#open-error', (node) => ({ role: node.getAttribute('role'), hidden: node.hidden, text: node.innerText }));
  assert.deepEqual([error.role, error.hidden], ['alert', false]);
  assert.match(error.text, /^Not opened: broken\.DAT\. Possibly not SYSTEM\.DAT file/);
  assert.match(error.text, /What to do: Open the terminal's SYSTEM\.DAT, or a text form under a name ending in \.INI\./);
  assert.match(error.text, /Still open: site\.ini, 1 edit, not saved\./);
  assert.equal(asked, 0, 'a file that cannot be opened asked whether edits may be lost');
  assert.equal(await panelText(page), panelBefore);
  // The edit rewrote line 2, so its finding went with it.
  assert.doesNotMatch(panelBefore, /1152OO/);
  assert.match(panelBefore, /Line 4: Unknown color 'purple'/);
  assert.equal(await marks(), marksBefore);
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  assert.equal(await page.$eval('#edit-count', (node) => node.textContent), '1 edit, not saved');
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(page, 'after a refused file')} rules passed, after a refused file`);
  // Another file replaces them, once the edit may be lost.
  await openFile(page, path.join(work, 'SYSTEM.DAT'));
  assert.equal(asked, 1);
  assert.equal(await page.$eval('#open-error', (node) => node.hidden), true);
  assert.match(await panelText(page), /^Findings \(0\)\s+No findings\./);
  await page.close();
});

test('find and filter: search over keys and descriptions, edited, not the default, with findings, groups', async () => {
  // A text form whose one line has a finding: BRIGHTNESS read as 44.
  const file = path.join(work, 'filters.ini');
  fs.writeFileSync(file, 'BRIGHTNESS=44O\r\n');
  const page = await openPage();
  await openFile(page, file);
  await page.type('#search', 'baud');
  assert.deepEqual(await shownKeys(page), ['BAUDRATE', 'AUX_BAUDRATE']);
  await page.click('#search', { clickCount: 3 });
  await page.type('#search', 'bluetooth name');
  assert.deepEqual(await shownKeys(page), ['TERM_NAME']);
  const settings = await page.$$eval('#settings .setting', (boxes) => boxes.length);
  assert.equal(await page.$eval('#shown-count', (node) => node.textContent), `1 of ${settings} settings are shown.`);
  await page.click('#search', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await typeInto(page, '#setting-PAPER_WIDTH input', '640');  // its value as opened: no edit
  await typeInto(page, '#setting-TRACK_HZ input[data-cell="1.8"]', '9000');
  await page.click('#only-edited');
  assert.deepEqual(await shownKeys(page), ['TRACK_HZ']);
  await page.click('#only-edited');
  await page.click('#only-findings');
  assert.deepEqual(await shownKeys(page), ['BRIGHTNESS']);
  await page.click('#only-findings');
  await page.click('#only-changed');
  assert.deepEqual(await shownKeys(page), ['TRACK_HZ', 'BRIGHTNESS']);
  // Groups with nothing to show are hidden with their heading.
  assert.deepEqual(await page.$$eval('#settings .group:not([hidden]) > h2', (heads) => heads.map((h) => h.textContent)),
    ['Classic test', 'LED behaviour']);
  // A group link shows the group, whatever the filters hid.
  const terminal = await page.$$eval('#contents a', (links) => links.find((a) => a.textContent === 'Terminal').getAttribute('href'));
  await page.click(`#contents a[href="${terminal}"]`);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Terminal');
  assert.equal((await shownKeys(page)).length, settings);
  await page.close();
});

test('undo and redo by keyboard and buttons, revert one setting, a one-way flag back, and warnings before edits are lost', async () => {
  const page = await openPage();
  const logo = '#setting-WITH_LOGO input[type=checkbox]';
  // WITH_LOGO moves one way by a line: 1 sets it, no line clears it.
  await page.click(logo);
  assert.equal(await page.$eval(logo, (box) => box.checked), true);
  assert.equal(await page.$eval(logo, (box) => box.disabled), false, 'the flag can go back to its value as opened');
  await typeInto(page, '#setting-BAUDRATE input', '9600');
  await typeInto(page, '#setting-BAUDRATE input', '19200');
  assert.equal(await page.$eval('#edit-count', (node) => node.textContent), '2 edits, not saved');
  // Ctrl+Z in a field not being typed in undoes the last edit.
  await page.focus('#setting-BRIGHTNESS input');
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  await page.click('#undo');
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '115200');
  await page.keyboard.down('Control');
  await page.keyboard.press('y');
  await page.keyboard.up('Control');
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  assert.match(await page.$eval('#setting-BAUDRATE .as-opened', (node) => node.textContent), /BAUDRATE as opened: 115200; your line: BAUDRATE=9600/);
  // Revert one setting: the flag goes back, the other edit stays.
  await page.click('#setting-WITH_LOGO .edited-info button');
  assert.equal(await page.$eval(logo, (box) => box.checked), false);
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  await page.click('#undo');
  assert.equal(await page.$eval(logo, (box) => box.checked), true);
  const expected = made('SYSTEM.DAT', setByCli('SYSTEM.DAT', defaultsDat(), [['WITH_LOGO', '1'], ['BAUDRATE', '9600']]));
  assert.ok((await download(page, '#save-dat')).bytes.equals(expected.dat));
  assert.equal(await page.$eval('#edit-count', (node) => node.textContent), '2 edits, saved');

  // Unsaved edits: asked before starting over, opening another file or
  // closing the page.
  await typeInto(page, '#setting-BRIGHTNESS input', '40');
  const asked = [];
  const answerNext = (accept) => page.once('dialog', (dialog) => {
    asked.push(`${dialog.type()}: ${dialog.message()}`);
    return accept ? dialog.accept() : dialog.dismiss();
  });
  answerNext(false);
  await page.click('#defaults');
  assert.equal(await valueOf(page, '#setting-BRIGHTNESS input'), '40');
  const openAsked = new Promise((resolve) => page.once('dialog', (dialog) => {
    asked.push(`${dialog.type()}: ${dialog.message()}`);
    dialog.dismiss().then(resolve);
  }));
  await (await page.$('#open-file')).uploadFile(path.join(work, 'SYSTEM.DAT'));
  await openAsked;
  await page.waitForFunction(() => !document.getElementById('file-status').textContent.startsWith('Reading'));
  assert.equal(await valueOf(page, '#setting-BRIGHTNESS input'), '40');
  assert.equal(await statusOf(page), 'The built-in defaults, no file opened.');
  assert.deepEqual(asked, [
    'confirm: 3 edits not saved will be lost. Start from the built-in defaults all the same?',
    'confirm: 3 edits not saved will be lost. Open SYSTEM.DAT all the same?',
  ]);
  page.leaveUnsaved = false;
  const unload = new Promise((resolve) => page.once('dialog', (dialog) => {
    resolve(dialog.type());
    dialog.dismiss();
  }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await unload, 'beforeunload');
  const left = await browser.pages();
  const still = left.find((p) => p.url().startsWith('file:'));
  assert.ok(still, 'the page closed although its edits were not saved');
  still.leaveUnsaved = true;
  await still.close({ runBeforeUnload: true });
});

test('compare with a second file of either form, row by row as differences() finds, and take a value', async () => {
  const other = path.join(work, 'other.ini');
  let text = fs.readFileSync(example, 'utf8');
  text = editLine(text, 'BAUDRATE', '9600');
  text = editLine(text, 'TRACK_COLOR', 'green');
  text = editLine(text, 'BASELEVEL3', '-40,-50,-50,-50,-50,-50,-50,-50,-50,-50');
  fs.writeFileSync(other, text);
  const page = await openPage();
  await openFile(page, path.join(work, 'SYSTEM.DAT'));
  await compareWith(page, other);
  const rows = await page.$$eval('#compare tbody tr', (trs) => trs.map((tr) => [...tr.children].slice(0, 3).map((cell) => cell.textContent)));
  // BASELEVEL3 limits ATTENUATION as the other file is converted.
  assert.deepEqual(rows, [
    ['ATTENUATION', 'ATTENUATION=50,50,50', 'ATTENUATION=50,50,40'],
    ['BASELEVEL3', 'BASELEVEL3=-50,-50,-50,-50,-50,-50,-50,-50,-50,-50', 'BASELEVEL3=-40,-50,-50,-50,-50,-50,-50,-50,-50,-50'],
    ['BAUDRATE', 'BAUDRATE=115200', 'BAUDRATE=9600'],
    ['TRACK_COLOR', 'TRACK_COLOR=blue', 'TRACK_COLOR=green'],
  ]);
  await page.click('#only-differs');
  assert.deepEqual(await shownKeys(page), ['ATTENUATION', 'BASELEVEL', 'BAUDRATE', 'TRACK_COLOR']);
  await page.click('#only-differs');
  await page.click('#compare tbody tr:nth-child(3) button');
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  assert.equal(await page.$$eval('#compare tbody tr', (trs) => trs.length), 3);
  // A SYSTEM.DAT compares as well.
  await compareWith(page, path.join(work, 'SYSTEM.DAT'));
  await page.waitForFunction(() => document.querySelectorAll('#compare tbody tr').length === 1);
  assert.equal(await page.$eval('#compare tbody tr', (tr) => tr.firstChild.textContent), 'BAUDRATE');
  const opened = fs.readFileSync(path.join(work, 'SYSTEM.DAT'));
  assertSame(await savedFiles(page), made('SYSTEM.DAT', setByCli('SYSTEM.DAT', opened, [['BAUDRATE', '9600']])), 'taken');
  await page.click('#compare-close');
  assert.equal(await page.$eval('#compare', (section) => section.hidden), true);
  await page.close();
});

test('values the descriptions name are choices, with another number as typed', async () => {
  const page = await openPage();
  const options = await page.$$eval('#setting-TRACK_LED_MODE select option', (list) => list.map((o) => o.textContent));
  assert.deepEqual(options, ['0: off', '1: stays on', '2: blinks three times, then off', 'another number']);
  assert.equal(await valueOf(page, '#setting-TRACK_LED_MODE select'), '2');
  await page.select('#setting-TRACK_LED_MODE select', '0');
  await page.select('#setting-TRACK_LED_MODE select', 'other');
  assert.equal(await page.evaluate(() => document.activeElement.id), await page.$eval('#setting-TRACK_LED_MODE input', (i) => i.id));
  await typeInto(page, '#setting-TRACK_LED_MODE input', '7');
  assert.equal(await valueOf(page, '#setting-TRACK_LED_MODE select'), 'other');
  await page.select('#setting-DIRECTION select', '1');
  assert.equal(await page.$eval('#setting-DIRECTION select option:checked', (o) => o.textContent), '1: horizontal');
  // A default the description names is shown by its name.
  assert.equal(await page.$eval('#setting-BLUETOOTH select option:checked', (o) => o.textContent), '0: neither over Bluetooth');
  const expected = made('SYSTEM.DAT', setByCli('SYSTEM.DAT', defaultsDat(), [['TRACK_LED_MODE', '7'], ['DIRECTION', '1']]));
  assertSame(await savedFiles(page), expected, 'named values');
  await page.close();
});

// The figures of one page on the 50 MB text, in a browser of its own so
// that its renderer is this page's alone: the time and the longest task
// of the page's own thread while it opens the file, takes edits, undoes
// one, saves and restores the session after a reload, and how long an
// edit of the 7 KB example takes to be painted.
async function benchmarkPage(file, profile, big, copy) {
  const own = await launch(profile);
  const figures = {};
  try {
    const page = await own.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    page.on('dialog', (dialog) => dialog.accept().catch(() => {}));
    await page.evaluateOnNewDocument(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    await page.goto(pathToFileURL(file).href);
    await page.waitForSelector('body.ready', { timeout: 20000 });
    const renderers = () => fs.readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).flatMap((pid) => {
      try {
        const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        if (!command.includes('--type=renderer') || !command.includes(profile)) return [];
        const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
        return [{ peak: Number(/VmHWM:\s+(\d+)/.exec(status)[1]) / 1024, now: Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024 }];
      } catch { return []; }
    });
    // The longest task since the last phase, and the time the phase took.
    const phase = async (run) => {
      await page.evaluate(() => { window.longTasks = []; });
      const started = Date.now();
      await run();
      const seconds = (Date.now() - started) / 1000;
      const longest = await page.evaluate(() => Math.max(0, ...window.longTasks));
      return { seconds, longest };
    };
    const idle = () => page.waitForFunction(() => document.body.classList.contains('ready') && !document.body.hasAttribute('aria-busy'),
      { timeout: 120000, polling: 50 });
    // One edit, timed from its change to the frame after it is painted;
    // the value is typed, and painted as typed, before the change, as a
    // technician types it and then leaves the field.
    const timedEdits = async () => {
      const paints = [];
      for (const [key, value] of [['BAUDRATE', '9600'], ['BRIGHTNESS', '40'], ['BAUDRATE', '19200']]) {
        paints.push(await page.evaluate((k, v) => new Promise((resolve) => {
          const input = document.querySelector(`#setting-${k} input`);
          input.value = v;
          const frame = () => new Promise((next) => requestAnimationFrame(() => setTimeout(next, 0)));
          frame().then(() => {
            const painted = document.body.dataset.painted;
            const start = performance.now();
            const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
            if (painted !== undefined) {
              new MutationObserver((_, observer) => {
                if (document.body.dataset.painted === painted) return;
                observer.disconnect();
                done();
              }).observe(document.body, { attributes: true });
            }
            input.dispatchEvent(new Event('change'));
            if (painted === undefined) done();
          });
        }), key, value));
      }
      await idle();
      return paints;
    };
    const open = async (name) => {
      const before = await statusOf(page);
      await (await page.$('#open-file')).uploadFile(name);
      await page.waitForFunction((old) => {
        const status = document.getElementById('file-status').textContent;
        return status !== old && !status.startsWith('Reading');
      }, { timeout: 120000 }, before);
      await idle();
    };
    await open(example);
    figures.smallPaints = await timedEdits();
    const before = Math.max(...renderers().map((r) => r.now));
    figures.open = await phase(() => open(big));
    assert.equal(await statusOf(page), 'Opened big.ini, read as a text form.');
    let paints;
    figures.edits = await phase(async () => { paints = await timedEdits(); });
    figures.paints = paints;
    assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '19200');
    figures.undo = await phase(async () => {
      await page.click('#undo');
      await idle();
    });
    assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
    figures.save = await phase(async () => {
      await page.click('#save-text');
      await page.waitForFunction(() => document.getElementById('announce').textContent.startsWith('Saved'), { timeout: 120000 });
      await idle();
    });
    // An edit after the save, for the session to hold.
    await page.$eval('#setting-BAUDRATE input', (input) => {
      input.value = '19200';
      input.dispatchEvent(new Event('change'));
    });
    await idle();
    await page.waitForFunction(() => document.getElementById('keep-note').hidden);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    figures.peak = Math.max(...renderers().map((r) => r.peak));
    figures.before = before;
    figures.restore = await phase(async () => {
      await page.reload();
      await page.waitForFunction(() => document.body.classList.contains('ready') && !document.getElementById('restored').hidden,
        { timeout: 120000 });
      await idle();
    });
    figures.restored = await page.$eval('#restored', (node) => node.innerText);
    figures.value = await valueOf(page, '#setting-BAUDRATE input');
    // Gone before its browser is closed, which would fail the answer to
    // its unsaved-edits prompt.
    const closed = new Promise((resolve) => page.once('close', resolve));
    await page.close({ runBeforeUnload: true });
    await closed;
  } finally {
    await own.close();
  }
  return figures;
}

// The help of a setting says what --set takes, with examples: each
// example is treated as it says, for each kind of rule the help states.
test('the help says what each value takes, and its examples are taken and refused as it says', async () => {
  const page = await openPage();
  const helps = await page.$$eval('#settings .setting', (boxes) => boxes.map((box) => ({
    key: box.id.slice('setting-'.length),
    help: box.querySelector('.form').textContent,
    // A field typed into, not a list of choices, a check box or a table.
    typed: !box.querySelector('.controls select') && !!box.querySelector('.controls > input[type=text]'),
  })));
  assert.ok(helps.every(({ help }) => help.startsWith('What it takes: ')), helps.map(({ help }) => help).join('\n'));
  const rules = new Set();
  let tried = 0;
  for (const { key, help, typed } of helps) {
    const rule = help.replace(/ For example .*$/, '');
    if (!typed || rules.has(rule)) continue;
    rules.add(rule);
    const [, taken, refused] = / For example (.*?)(?:; not (.*))?\.$/.exec(help);
    const input = `#setting-${key} .controls > input`;
    for (const [values, expected] of [[taken, true], [refused || '', false]]) {
      for (const value of values.split(' or ').filter(Boolean)) {
        await typeInto(page, input, value);
        const notes = await notesOf(page, key);
        if (expected) assert.doesNotMatch(notes, /Not taken/, `${key}=${value}: ${help}`);
        else assert.match(notes, /^Not taken: /, `${key}=${value}: ${help}`);
        ++tried;
      }
    }
  }
  assert.ok(rules.size >= 3 && tried >= 10, `${rules.size} rules, ${tried} examples`);
  await page.close({ runBeforeUnload: true });
});

// A table's cells: each carries its own row's findings in its
// description, and an edit of one cell says that cell.
test('each cell of a table carries its row\'s findings, and an edit of a cell announces that cell', async () => {
  const file = path.join(work, 'table.ini');
  fs.writeFileSync(file, 'SYSTEM_MODE=1\r\nThreshold3=5,12x\r\n');
  const page = await openPage();
  await openFile(page, file);
  const described = async (cell) => (await page.accessibility.snapshot({
    root: await page.$(`#setting-Threshold input[data-cell="${cell}"]`), interestingOnly: false })).description || '';
  assert.match(await described('3.2'), /Threshold3: '12x' is not wholly a number, read as 12/);
  assert.match(await described('1.1'), /'Threshold1='/);
  assert.doesNotMatch(await described('1.1'), /Threshold3/);
  assert.doesNotMatch(await described('3.2'), /Threshold1=/);
  await typeInto(page, '#setting-Threshold input[data-cell="3.2"]', '7');
  await announced(page, /^Threshold3 entry 2 is 7\.$/);
  await page.close({ runBeforeUnload: true });
});

// A file that cannot be opened, asked for far down the page: the alert
// says its name and why, and has the focus, in view.
test('a failed open is seen: the focus goes to the alert, in view, naming the file and the reason', async () => {
  const broken = path.join(work, 'broken-far.DAT');
  fs.writeFileSync(broken, Buffer.from('QVR \x10\x00\x00\x00garbage', 'latin1'));
  const page = await openPage({ width: 1280, height: 700 });
  await page.evaluate(() => document.getElementById('setting-TERM_NAME').scrollIntoView());
  await page.focus('#setting-TERM_NAME input');
  const chooser = page.waitForFileChooser();
  await press(page, 'o', 'Control');
  await (await chooser).accept([broken]);
  await page.waitForFunction(() => !document.getElementById('open-error').hidden);
  await settle(page);
  const alert = await page.evaluate(() => {
    const box = document.getElementById('open-error');
    const rect = box.getBoundingClientRect();
    return { focused: document.activeElement === box, inView: rect.top >= 0 && rect.bottom <= innerHeight, text: box.innerText };
  });
  assert.deepEqual([alert.focused, alert.inView], [true, true]);
  assert.match(alert.text, /^Not opened: broken-far\.DAT\. Possibly not SYSTEM\.DAT file/);
  await page.close();
});

test('a 50 MB text form: open, edits, undo, save and restore, this page beside the one it replaces (benchmark figures)', async (t) => {
  const big = path.join(work, 'big.ini');
  // Copies of the example, each with typos after it, so that every copy
  // has findings: the typos, and the lines of the next copy that set the
  // values again. The lines of the keys edited disagree already, so that
  // the edit of the last of them says nothing new (lines that all agreed,
  // more of them than an edit keeps, could not all be changed).
  const copy = Buffer.concat([fs.readFileSync(example), Buffer.from('BAUDRATE=1152OO\nBRIGHTNESS=4O\n')]);
  const copies = Math.ceil(50e6 / copy.length);
  fs.writeFileSync(big, Buffer.concat(Array(copies).fill(copy)));
  try {
    // What this page shows of it: one count of its findings, the first 300
    // listed, and the text at a line near its end.
    const page = await openPage();
    await openFile(page, big);
    const panel = await panelText(page);
    const total = Number(/^Findings \(([\d,]+)\)/.exec(panel)[1].replace(/,/g, ''));
    assert.match(panel, new RegExp(`^Findings \\(${total.toLocaleString('en')}\\)\\s+${total.toLocaleString('en')} findings: ${total.toLocaleString('en')} in big\\.ini\\.`));
    await page.click('#findings-toggle');
    assert.match(await panelText(page), new RegExp(`Listed are the first 300 of the ${total.toLocaleString('en')} findings of big\\.ini; sysconv --check big\\.ini prints them all\\.`));
    assert.equal(await page.$$eval('#findings li', (items) => items.length), 300);
    const lines = copies * copy.toString('latin1').split('\n').length - copies;
    const shown = Date.now();
    await page.click('#raw-button');
    await page.type('#goto-line', String(Math.floor(lines * 0.99)));
    await page.keyboard.press('Enter');
    assert.match(await page.evaluate(() => document.activeElement.querySelector('.t').textContent), /\S/);
    t.diagnostic(`benchmark: the text of ${lines.toLocaleString('en')} lines shown at a line near its end in ${((Date.now() - shown) / 1000).toFixed(2)} s`);
    await page.close({ runBeforeUnload: true });

    const pages = [['this page', pageFile]];
    if (process.env.SYSCONV_PAGE_BEFORE) pages.push(['the page before', path.resolve(process.env.SYSCONV_PAGE_BEFORE)]);
    for (const [what, file] of pages) {
      const f = await benchmarkPage(file, `big-profile-${pages.findIndex(([w]) => w === what)}`, big, copy);
      // A long task is one of 50 ms or more.
      const task = (ms) => (ms === 0 ? 'under 0.05 s' : `${(ms / 1000).toFixed(2)} s`);
      const row = (name, figure) => `${name} ${figure.seconds.toFixed(2)} s, longest task ${task(figure.longest)}`;
      t.diagnostic(`benchmark (${what}): ${(fs.statSync(big).size / 1e6).toFixed(1)} MB text form (${total.toLocaleString('en')} findings): ` +
        [row('opened in', f.open), row('3 edits in', f.edits), row('undo in', f.undo), row('saved in', f.save),
          row('restored after a reload in', f.restore)].join('; '));
      t.diagnostic(`benchmark (${what}): an edit painted in ${f.paints.map((ms) => ms.toFixed(0)).join(', ')} ms ` +
        `(of the example: ${f.smallPaints.map((ms) => ms.toFixed(0)).join(', ')} ms); renderer ${f.before.toFixed(0)} MB before, peak ${f.peak.toFixed(0)} MB`);
      if (what === 'this page') {
        // The goal is printed with its verdict, never tested: a figure of
        // the machine as much as of the page.
        t.diagnostic(`benchmark (${what}): opened in ${f.open.seconds.toFixed(2)} s, goal at most 0.50 s: ` +
          (f.open.seconds <= 0.5 ? 'ok' : 'MISSED'));
        assert.match(f.restored, /^Restored big\.ini with 2 edits not saved/);
        assert.equal(f.value, '19200');
      }
    }
  } finally {
    fs.rmSync(big, { force: true });
  }
});

test('a file dropped on the page opens; of two, the second is named as not opened', async () => {
  const page = await openPage();
  const bytes = [...fs.readFileSync(path.join(work, 'SYSTEM.DAT'))];
  await page.evaluate((content) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(content)], 'dropped.dat'));
    transfer.items.add(new File(['BAUDRATE=1\n'], 'second.ini'));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.getElementById('settings').dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, bytes);
  await page.waitForFunction(() => document.getElementById('file-status').textContent.startsWith('Opened'));
  assert.equal(await statusOf(page), 'Opened dropped.dat, read as a SYSTEM.DAT. One file opens at a time: second.ini was not opened.');
  assert.equal(await page.$eval('#drop-cover', (cover) => cover.classList.contains('shown')), false);
  await page.close();
});

test('the page works by keyboard alone', async () => {
  const expected = made('SYSTEM.DAT', setByCli('SYSTEM.DAT', defaultsDat(), [['SYSTEM_MODE', '1']]));
  const page = await openPage();
  const focused = () => page.evaluate(() => document.activeElement.id);
  const target = await page.$eval('#setting-SYSTEM_MODE select', (select) => select.id);
  let presses = 0;
  while ((await focused()) !== target) {
    assert.ok(++presses < 40, 'Tab does not reach the first setting');
    await page.keyboard.press('Tab');
  }
  await page.keyboard.press('ArrowDown');
  assert.equal(await valueOf(page, '#setting-SYSTEM_MODE select'), '1');
  while ((await focused()) !== 'save-dat') {
    assert.ok(++presses < 80, 'Shift+Tab does not reach the save button');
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
  await page.close({ runBeforeUnload: true });
});

test('the bar never hides the focused control, and tables keep their row keys in view', async () => {
  for (const width of [390, 901, 1024, 1100, 1280]) {
    const page = await openPage({ width, height: 700 });
    const hidden = [];
    // Tab through the first settings' controls and a table's cells, and
    // back up with Shift+Tab.
    await page.focus('#setting-SYSTEM_MODE select');
    for (let i = 0; i < 45; ++i) {
      await page.keyboard.press('Tab');
      const where = await page.evaluate(() => {
        const bar = document.getElementById('bar').getBoundingClientRect();
        const box = document.activeElement.getBoundingClientRect();
        return { id: document.activeElement.id, top: box.top, bottom: box.bottom, barBottom: bar.bottom, height: innerHeight };
      });
      if (where.top < where.barBottom) hidden.push(`${where.id} at ${where.top.toFixed(0)}`);
    }
    for (let i = 0; i < 15; ++i) {
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      const under = await page.evaluate(() => document.activeElement.getBoundingClientRect().top < document.getElementById('bar').getBoundingClientRect().bottom);
      if (under) hidden.push(`${await page.evaluate(() => document.activeElement.id)} (back)`);
    }
    assert.deepEqual(hidden, [], `at ${width} px the bar hides focused controls`);
    // The bar stays with Save in it.
    await page.evaluate(() => window.scrollTo(0, 5000));
    const bar = await page.evaluate(() => {
      const rect = document.getElementById('bar').getBoundingClientRect();
      const save = document.getElementById('save-dat').getBoundingClientRect();
      return { top: rect.top, height: rect.height, saveShown: save.bottom <= rect.bottom && save.width > 0 };
    });
    assert.equal(bar.top, 0, `at ${width} px the bar scrolls away`);
    assert.ok(bar.saveShown, `at ${width} px Save is not in the bar`);
    if (width === 390) assert.ok(bar.height < 110, `the phone's bar is ${bar.height} px high`);
    // A table scrolled sideways keeps its row keys where they were.
    const kept = await page.evaluate(() => {
      const scroll = document.querySelector('#setting-PROT_LEVEL .scroll');
      scroll.scrollIntoView();
      const key = scroll.querySelector('th[scope=row]');
      const before = key.getBoundingClientRect().left;
      scroll.scrollLeft = scroll.scrollWidth;
      return { moved: scroll.scrollLeft > 0, same: Math.abs(key.getBoundingClientRect().left - before) < 1 };
    });
    if (kept.moved) assert.ok(kept.same, `at ${width} px the row keys scroll away with the cells`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `at ${width} px the page is ${overflow} pixels wider than the window`);
    await page.close();
  }
});

test('axe-core finds no WCAG A or AA violation on the page as loaded', async (t) => {
  const page = await openPage();
  const passes = await runAxe(page, 'as loaded');
  t.diagnostic(`axe-core: 0 violations, ${passes} rules passed, as loaded`);
  await page.close();
});

test('screenshots at 1280x800, 1024x800, 390x844 and 200 % zoom', async () => {
  const file = path.join(work, 'shots.ini');
  fs.writeFileSync(file, 'BAUDRATE=1152OO\nPRINTER=GEBE2\nTRACK_COLOR=magenta\nSYSTEM_MODE=1\nTERM_NAME=PRAXIS NORD\n');
  for (const [name, viewport] of [
    ['editor-1280', { width: 1280, height: 800 }],
    ['editor-1024', { width: 1024, height: 800 }],
    ['editor-390', { width: 390, height: 844, isMobile: true, hasTouch: true }],
    ['editor-200', { width: 640, height: 400, deviceScaleFactor: 2 }],
  ]) {
    const page = await openPage(viewport);
    await openFile(page, file);
    await typeInto(page, '#setting-BRIGHTNESS input', '300');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
    await page.evaluate(() => document.getElementById('setting-BRIGHTNESS').scrollIntoView({ block: 'center' }));
    await page.screenshot({ path: path.join(artifacts, `${name}-edited.png`) });
    await page.evaluate(() => document.getElementById('setting-BASELEVEL').scrollIntoView());
    await page.screenshot({ path: path.join(artifacts, `${name}-table.png`) });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `${name}: the page is ${overflow} pixels wider than the window`);
    await page.close({ runBeforeUnload: true });
  }
});

// A technician's file with a finding on each of several lines (CR LF ends),
// and one to compare it with.
const kSite = '; site 42\r\nBAUDRATE=1152OO\r\nPRINTER=GEBE3\r\nTRACK_COLOR=\r\nSPEED=3\r\nTERM_NAME=PRAXIS SUED\r\n';
const kOther = 'BAUDRATE=19200\r\nTERM_NAME=OTHER\r\n';
function siteFiles() {
  const dir = fs.mkdtempSync(path.join(work, 'site-'));
  fs.writeFileSync(path.join(dir, 'site-042.INI'), kSite);
  fs.writeFileSync(path.join(dir, 'other.INI'), kOther);
  return { site: path.join(dir, 'site-042.INI'), other: path.join(dir, 'other.INI') };
}
const press = async (page, key, modifier) => {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
};
const announced = (page, pattern) => page.waitForFunction((source) => new RegExp(source).test(document.getElementById('announce').textContent),
  { timeout: 5000 }, pattern.source);
const activeSetting = (page) => page.evaluate(() => document.activeElement.closest('.setting')?.id);
const rawLines = (page) => page.$$eval('#raw-lines .raw-line', (lines) => lines.map((line) =>
  [Number(line.dataset.line), line.querySelector('.t').textContent, line.classList.contains('found')]));

test('findings stand beside their settings and in their controls\' descriptions, counted once, numbered once, F8 moves through them', async () => {
  const { site } = siteFiles();
  const page = await openPage({ width: 1366, height: 768 });
  await openFile(page, site);
  // One count: the heading, the summary and the announcement.
  const total = Number(/^\((\d+)\)$/.exec(await page.$eval('#findings-count', (node) => node.textContent))[1]);
  assert.ok(total >= 4, String(total));
  assert.match(await page.$eval('#findings-summary', (node) => node.textContent), new RegExp(`^${total} findings: `));
  await announced(page, new RegExp(`^Opened site-042\\.INI\\. ${total} findings: `));
  // PRINTER's own finding is in its list's accessible description.
  const printer = await page.accessibility.snapshot({ root: await page.$('#setting-PRINTER select'), interestingOnly: false });
  assert.match(printer.description, /PRINTER: 'GEBE3' is not a printer name/);
  assert.match(await notesOf(page, 'PRINTER'), /^Line 3: PRINTER: 'GEBE3' is not a printer name/);
  // A line without a value names its key: linked to it, its line said once.
  assert.equal(await notesOf(page, 'TRACK_COLOR'), "Missing value for 'TRACK_COLOR' in line 4");
  await page.click('#findings-toggle');
  const panel = await panelText(page);
  assert.match(panel, /Missing value for 'TRACK_COLOR' in line 4/);
  assert.doesNotMatch(panel, /Line (\d+): [^\n]*line \1\b/);
  const link = await page.$$eval('#findings a[data-setting]', (links) => links.find((a) => a.textContent.startsWith('Missing value')).dataset.setting);
  await page.click(`#findings a[data-setting="${link}"]`);
  assert.equal(await activeSetting(page), 'setting-TRACK_COLOR');
  // The marks count what the notes and the panel list.
  const badges = await page.$$eval('#settings .mark.found:not([hidden])', (marks) => marks.map((m) => Number(m.textContent.split(' ')[0])));
  assert.ok(badges.reduce((a, b) => a + b, 0) <= total);
  assert.equal(await page.$eval('#setting-BAUDRATE .mark.found', (mark) => mark.textContent), '1 finding');
  // An edit rewrites its line, so that line's finding goes with it; a
  // finding's link shows its line in the text as it will be saved.
  await page.select('#setting-TRACK_COLOR select', 'magenta');
  assert.equal(await notesOf(page, 'TRACK_COLOR'), '');
  await page.click('#setting-BAUDRATE .notes a[data-line]');
  assert.equal(await page.$eval('#raw', (node) => node.hidden), false);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.line), '2');
  const lines = await rawLines(page);
  assert.deepEqual(lines.slice(1, 4), [[2, 'BAUDRATE=1152OO', true], [3, 'PRINTER=GEBE3', true], [4, 'TRACK_COLOR=magenta', false]]);
  const listed = await page.$$eval('#findings a[data-line]', (links) => links.map((a) => Number(a.dataset.line)));
  for (const line of listed) assert.ok(line >= 1 && line <= lines.length, `line ${line} of ${lines.length}`);
  // F8 and Shift+F8, and their buttons, go from finding to finding.
  const counted = Number(/^\((\d+)\)$/.exec(await page.$eval('#findings-count', (node) => node.textContent))[1]);
  assert.equal(counted, total - 1);
  assert.equal(await page.$$eval('#findings-list li', (items) => items.length), counted);
  await page.focus('#search');
  await press(page, 'F8');
  assert.equal(await activeSetting(page), 'setting-BAUDRATE');
  await announced(page, new RegExp(`^Finding 1 of ${counted}: Line 2: BAUDRATE: '1152OO'`));
  await press(page, 'F8');
  assert.equal(await activeSetting(page), 'setting-PRINTER');
  await press(page, 'F8', 'Shift');
  assert.equal(await activeSetting(page), 'setting-BAUDRATE');
  await page.click('#prev-finding');
  await announced(page, new RegExp(`^Finding ${counted} of ${counted}: `));
  await page.click('#next-finding');
  assert.equal(await activeSetting(page), 'setting-BAUDRATE');
  await page.close();
});

test('the file keeps its name: the bar names it and its state, saves offer its name, Ctrl+S saves its form, Ctrl+O opens', async () => {
  const { site } = siteFiles();
  const page = await openPage();
  const chooser = page.waitForFileChooser();
  await page.focus('#search');
  await press(page, 'o', 'Control');
  const before = await statusOf(page);
  await (await chooser).accept([site]);
  await page.waitForFunction((old) => document.getElementById('file-status').textContent !== old &&
    !document.getElementById('file-status').textContent.startsWith('Reading'), {}, before);
  const bar = () => page.$eval('#bar', (node) => [node.querySelector('#file-name').textContent, node.querySelector('#edit-count').textContent]);
  assert.deepEqual(await bar(), ['site-042.INI', 'No edits']);
  assert.deepEqual(await page.$$eval('#save-dat, #save-text', (buttons) => buttons.map((b) => b.innerText)), ['Save site-042.DAT', 'Save site-042.INI']);
  assert.equal(await page.$eval('#save-text', (b) => b.getAttribute('aria-keyshortcuts')), 'Control+S');
  await typeInto(page, '#setting-BRIGHTNESS input', '40');
  assert.deepEqual(await bar(), ['site-042.INI', '1 edit, not saved']);
  // Ctrl+S: the text as opened, its own line ends kept, the edit after it.
  const saveKeys = () => press(page, 's', 'Control');
  const text = await download(page, null, saveKeys);
  assert.equal(text.name, 'site-042.INI');
  assert.equal(text.bytes.toString('latin1'), `${kSite}BRIGHTNESS=40\r\n`);
  assert.deepEqual(await bar(), ['site-042.INI', '1 edit, saved']);
  const dat = await download(page, '#save-dat');
  assert.equal(dat.name, 'site-042.DAT');
  assert.ok(dat.bytes.equals(made('site-042.INI', text.bytes).dat));
  assert.equal((await download(page, '#save-canonical')).name, 'site-042.canonical.INI');
  // A SYSTEM.DAT saves as SYSTEM.DAT, its text as SYSTEM.INI.
  await openFile(page, path.join(work, 'SYSTEM.DAT'));
  assert.deepEqual(await bar(), ['SYSTEM.DAT', 'No edits']);
  await page.focus('#search');
  const again = await download(page, null, saveKeys);
  assert.equal(again.name, 'SYSTEM.DAT');
  assert.ok(again.bytes.equals(fs.readFileSync(path.join(work, 'SYSTEM.DAT'))));
  const decompiled = await download(page, '#save-text');
  assert.equal(decompiled.name, 'SYSTEM.INI');
  assert.ok(decompiled.bytes.equals(crlf(fs.readFileSync(path.join(work, 'SYSTEM.INI.decompiled')))));
  await page.close();
});

// The sessions in the browser's storage, by their keys (tab, file name,
// hash), with this page's tab.
const keptSessions = (page) => page.evaluate(() => new Promise((resolve) => {
  const tab = sessionStorage.getItem('sysconv-editor-tab');
  const request = indexedDB.open('sysconv-editor');
  request.onsuccess = () => {
    const db = request.result;
    if (!db.objectStoreNames.contains('sessions')) {
      db.close();
      resolve({ tab, sessions: [] });
      return;
    }
    const store = db.transaction('sessions').objectStore('sessions');
    const keys = store.getAllKeys();
    const values = store.getAll();
    values.onsuccess = () => {
      db.close();
      resolve({ tab, sessions: keys.result.map((key, i) => ({ key, actions: values.result[i].actions.length })) });
    };
  };
  request.onerror = () => resolve({ tab, sessions: [] });
}));

// Waits until the storage holds `count` changes of this tab's session,
// since the page keeps them without waiting, and a reload may come first.
async function keptActions(page, count) {
  for (let waited = 0; ; waited += 100) {
    const { tab, sessions } = await keptSessions(page);
    const mine = sessions.find((session) => session.key[0] === tab);
    if ((mine ? mine.actions : 0) === count) return;
    assert.ok(waited < 10000, `the session keeps ${mine ? mine.actions : 0} changes, not ${count}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function reload(page) {
  await page.reload();
  await page.waitForSelector('body.ready', { timeout: 60000 });
  await settle(page);
}

test('a session survives a reload: restored with a notice and a way to discard it, kept for this tab alone, cleared once saved', async (t) => {
  const { site, other } = siteFiles();
  const page = await openPage();
  await openFile(page, site);
  await typeInto(page, '#setting-BRIGHTNESS input', '40');
  await page.select('#setting-TRACK_COLOR select', 'green');
  await compareWith(page, other);
  await page.click('#compare tbody tr:first-child button');
  await page.focus('#search');
  await press(page, 'z', 'Control');
  await press(page, 'y', 'Control');
  await typeInto(page, '#setting-VOLUME input[data-cell="1.2"]', '-20');
  await page.click('#setting-TRACK_COLOR .edited-info button');
  const values = () => page.$$eval('#settings input, #settings select', (controls) => controls.map((c) => `${c.id}=${c.type === 'checkbox' ? c.checked : c.value}`));
  const before = await values();
  const count = await page.$eval('#edit-count', (node) => node.textContent);
  assert.equal(count, '3 edits, not saved');
  await keptActions(page, 6);
  await reload(page);
  const notice = await page.$eval('#restored', (node) => ({ hidden: node.hidden, text: node.innerText }));
  assert.equal(notice.hidden, false);
  assert.match(notice.text, /^Restored site-042\.INI with 3 edits not saved, as it was left on /);
  assert.deepEqual(await values(), before);
  assert.equal(await page.$eval('#edit-count', (node) => node.textContent), count);
  assert.equal(await page.$eval('#undo', (b) => b.disabled), false);
  // The comparison is made again, and again after a second reload.
  assert.equal(await page.$eval('#compare-name', (node) => node.textContent), 'other.INI');
  await reload(page);
  assert.equal(await page.$eval('#compare-name', (node) => node.textContent), 'other.INI');
  assert.equal(await page.$eval('#compare', (node) => node.hidden), false);
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(page, 'with a restored session')} rules passed, with a restored session`);
  // Kept under this tab's identity and the file's name and content.
  const kept = await keptSessions(page);
  assert.deepEqual(kept.sessions.map((session) => session.key.slice(0, 2)), [[kept.tab, 'site-042.INI']]);
  assert.match(kept.sessions[0].key[2], /^[0-9a-f]{24}$/);
  // Discarded: the built-in defaults, and nothing to restore.
  await page.click('#restored-discard');
  assert.equal(await statusOf(page), 'The built-in defaults, no file opened.');
  await reload(page);
  assert.equal(await page.$eval('#restored', (node) => node.hidden), true);
  // Saved: the notice goes, and there is nothing to restore either.
  await openFile(page, site);
  await typeInto(page, '#setting-BRIGHTNESS input', '40');
  await keptActions(page, 1);
  await reload(page);
  assert.equal(await page.$eval('#restored', (node) => node.hidden), false);
  await download(page, '#save-dat');
  assert.equal(await page.$eval('#restored', (node) => node.hidden), true);
  await reload(page);
  assert.equal(await page.$eval('#restored', (node) => node.hidden), true);
  assert.equal(await statusOf(page), 'The built-in defaults, no file opened.');
  // An edit after the save is kept again.
  await typeInto(page, '#setting-BAUDRATE input', '9600');
  await keptActions(page, 1);
  await reload(page);
  assert.match(await page.$eval('#restored', (node) => node.innerText), /^Restored the built-in defaults with 1 edit not saved/);
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  await page.close();
});

const offersOf = (page) => page.$$eval('#offers:not([hidden]) li', (items) => items.map((item) => item.firstChild.textContent));

test('two tabs keep their own sessions: a reload restores its own file and edits, another tab\'s is offered, never applied', async () => {
  const a = await openPage();
  await openFile(a, path.join(work, 'SYSTEM.INI'));
  await typeInto(a, '#setting-BAUDRATE input', '9600');
  await keptActions(a, 1);
  // A new tab starts from the built-in defaults and offers the other's.
  const b = await openPage(undefined, browser, false);
  assert.equal(await statusOf(b), 'The built-in defaults, no file opened.');
  assert.equal(await b.$eval('#restored', (node) => node.hidden), true);
  const offered = await offersOf(b);
  assert.equal(offered.length, 1);
  assert.match(offered[0], /^SYSTEM\.INI with 1 edit not saved, left in another tab, still open on /);
  await openFile(b, path.join(work, 'SYSTEM.DAT'));
  await typeInto(b, '#setting-TERM_NAME input', 'PRAXIS B');
  await keptActions(b, 1);
  // Each reload brings back its own tab's file and edit, and only that.
  await reload(a);
  assert.match(await a.$eval('#restored', (node) => node.innerText), /^Restored SYSTEM\.INI with 1 edit not saved/);
  assert.equal(await a.$eval('#file-name', (node) => node.textContent), 'SYSTEM.INI');
  assert.equal(await valueOf(a, '#setting-BAUDRATE input'), '9600');
  assert.equal(await valueOf(a, '#setting-TERM_NAME input'), 'TESTTERMINAL');
  assert.match((await offersOf(a)).join('\n'), /^SYSTEM\.DAT with 1 edit not saved, left in another tab, still open/);
  await reload(b);
  assert.match(await b.$eval('#restored', (node) => node.innerText), /^Restored SYSTEM\.DAT with 1 edit not saved/);
  assert.equal(await valueOf(b, '#setting-TERM_NAME input'), 'PRAXIS B');
  assert.equal(await valueOf(b, '#setting-BAUDRATE input'), '115200');
  // A third tab is offered both, and opens one only when asked; the tab it
  // came from keeps its own.
  const c = await openPage(undefined, browser, false);
  assert.equal((await offersOf(c)).length, 2);
  assert.equal(await valueOf(c, '#setting-BAUDRATE input'), '115200');
  await c.click('#offers li:first-child button');
  assert.match(await c.$eval('#restored', (node) => node.innerText), /^Opened SYSTEM\.(INI|DAT) with 1 edit not saved from another tab/);
  await reload(a);
  assert.equal(await valueOf(a, '#setting-BAUDRATE input'), '9600');
  await reload(b);
  assert.equal(await valueOf(b, '#setting-TERM_NAME input'), 'PRAXIS B');
  for (const p of [a, b, c]) await p.close();
});

// What the page kept before sessions had tabs (one session under the
// page's path) is kept on, and offered to the first tab that opens.
test('the session the page kept before sessions had tabs is offered, and opens when asked', async () => {
  const probe = await openPage();
  const index = await probe.$$eval('#settings .setting', (boxes) => boxes.findIndex((box) => box.id === 'setting-BAUDRATE'));
  await probe.close();
  // That page's storage, made by a page of the same origin.
  const seed = path.join(work, 'seed.html');
  fs.writeFileSync(seed, '<!DOCTYPE html><title>seed</title>');
  const earlier = await browser.newPage();
  await clearStorage(earlier);
  await earlier.goto(pathToFileURL(seed).href);
  await earlier.evaluate((key, content, setting) => new Promise((resolve, reject) => {
    const request = indexedDB.open('sysconv-editor', 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore('files');
      request.result.createObjectStore('actions');
    };
    request.onsuccess = () => {
      const db = request.result;
      const transaction = db.transaction(['files', 'actions'], 'readwrite');
      transaction.objectStore('files').put({ name: 'SYSTEM.INI', blob: new Blob([content]), compared: [] }, key);
      transaction.objectStore('actions').put({ actions: [{ op: 'set', index: setting, row: 0, column: -1, value: '9600' }],
        at: Date.now() }, key);
      transaction.oncomplete = () => { db.close(); resolve(); };
      transaction.onerror = () => reject(transaction.error);
    };
    request.onerror = () => reject(request.error);
  }), new URL(pathToFileURL(pageFile).href).pathname, fs.readFileSync(path.join(work, 'SYSTEM.INI'), 'latin1'), index);
  await earlier.close();
  const page = await openPage(undefined, browser, false);
  assert.equal(await statusOf(page), 'The built-in defaults, no file opened.');
  assert.match((await offersOf(page)).join('\n'), /^SYSTEM\.INI, left by an earlier visit on /);
  await page.click('#offers li:first-child button');
  assert.match(await page.$eval('#restored', (node) => node.innerText), /^Opened SYSTEM\.INI with 1 edit not saved from an earlier visit/);
  assert.equal(await valueOf(page, '#setting-BAUDRATE input'), '9600');
  await page.close();
});

test('the printed settings sheet: the file\'s name, the date, every setting with its value, the changed ones marked, the findings, in black and white', async (t) => {
  const { site } = siteFiles();
  const page = await openPage();
  await openFile(page, site);
  await typeInto(page, '#setting-BRIGHTNESS input', '40');
  await page.evaluate(() => { window.print = () => { window.printed = true; }; });
  await page.click('#print-button');
  assert.equal(await page.evaluate(() => window.printed), true);
  const keys = await page.$$eval('#sheet tbody th', (heads) => heads.map((th) => th.textContent));
  assert.ok(keys.includes('BASELEVEL3') && keys.includes('TERM_NAME'), keys.join(' '));
  const today = new Date();
  const date = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
  for (const format of ['A4', 'Letter']) {
    const pdf = path.join(work, `sheet-${format}.pdf`);
    await page.pdf({ path: pdf, format });
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /Settings of site-042\.INI/);
    assert.match(text, new RegExp(`Printed ${date} \\d\\d:\\d\\d by the sysconv settings editor\\. 1 edit, not saved\\.`));
    assert.match(text, /BRIGHTNESS +40 +changed/);
    assert.match(text, /BAUDRATE +1152 +changed/);
    assert.match(text, /AUX_BAUDRATE +\d+ +default/);
    const flat = text.replace(/\s+/g, ' ');
    for (const key of keys) assert.ok(new RegExp(`\\b${key}\\b`).test(text), `${format}: ${key} is not on the sheet`);
    assert.match(flat, /Findings \(\d+\)/);
    assert.match(flat, /Line 3: PRINTER: 'GEBE3' is not a printer name/);
    assert.match(flat, /Missing value for 'TRACK_COLOR' in line 4/);
    // Nothing of the screen: no buttons, no controls.
    assert.doesNotMatch(text, /Open a file|Save site-042/);
    const pages = text.split('\f').filter((p) => p.trim()).map((p) => p.split('\n').map((line) => line.trim()).filter(Boolean));
    t.diagnostic(`printed sheet: ${pages.length} ${format} pages`);
    assert.ok(pages.length > 1);
    // Every page says its number; each after the first names the file.
    pages.forEach((lines, i) => {
      assert.equal(lines[lines.length - 1], `Page ${i + 1} of ${pages.length}`, `${format} page ${i + 1}`);
      if (i > 0) assert.match(lines[0], /^Settings of site-042\.INI, printed \d{4}-\d\d-\d\d \d\d:\d\d$/, `${format} page ${i + 1}`);
    });
    // No group's heading is left at the foot of a page without its rows.
    const groups = await page.$$eval('#sheet caption', (captions) => captions.map((caption) => caption.textContent));
    for (const lines of pages) {
      const body = lines.slice(0, -1);
      for (const group of groups) {
        const at = body.indexOf(group);
        if (at >= 0) assert.ok(at + 2 < body.length, `${format}: "${group}" stands at the foot of a page`);
      }
    }
    if (format === 'A4') {
      execFileSync('pdftoppm', ['-png', '-r', '50', '-f', '1', '-l', '1', pdf, path.join(artifacts, 'sheet-a4')]);
    }
  }
  // Black and white: every colour of the sheet is black, on white.
  await page.emulateMediaType('print');
  const colours = await page.$$eval('#sheet, #sheet *', (nodes) => [...new Set(nodes.flatMap((node) => {
    const style = getComputedStyle(node);
    return [style.color, style.backgroundColor, style.borderBottomColor];
  }))]);
  for (const colour of colours) assert.ok(['rgb(0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)'].includes(colour), colour);
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(page, 'in the print style')} rules passed, in the print style`);
  await page.emulateMediaType(null);
  await page.close({ runBeforeUnload: true });
});

test('the text as it will be saved: line numbers, go to line, the findings\' lines marked, in step with the form', async (t) => {
  const { site } = siteFiles();
  const page = await openPage();
  await openFile(page, site);
  await page.click('#raw-button');
  assert.equal(await page.$eval('#raw-button', (b) => b.getAttribute('aria-expanded')), 'true');
  const lines = await rawLines(page);
  assert.deepEqual(lines.map(([n, text]) => `${n} ${text}`), kSite.split('\r\n').slice(0, -1).map((line, i) => `${i + 1} ${line}`));
  assert.match(await page.$eval('#raw-info', (node) => node.textContent), /^6 lines, UTF-8, CR LF line ends, 4 lines with findings$/);
  const marked = lines.filter(([, , found]) => found).map(([n]) => n);
  const panelLines = [...new Set(await page.$$eval('#findings a[data-line]', (links) => links.map((a) => Number(a.dataset.line))))].sort();
  assert.deepEqual(marked, panelLines);
  assert.deepEqual(marked, [2, 3, 4, 5]);
  // Go to line: the line has the focus and is said with its finding.
  await page.focus('#goto-line');
  await page.keyboard.type('4');
  await press(page, 'Enter');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.line), '4');
  await announced(page, /^Line 4 of 6: TRACK_COLOR=\. Finding: Missing value for 'TRACK_COLOR' in line 4$/);
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(page, 'with the text shown')} rules passed, with the text shown`);
  // An edit is a line of the text at once; undone, it is gone.
  await typeInto(page, '#setting-BRIGHTNESS input', '40');
  await page.waitForFunction(() => document.querySelectorAll('#raw-lines .raw-line').length === 7);
  assert.deepEqual((await rawLines(page)).pop(), [7, 'BRIGHTNESS=40', false]);
  await page.click('#undo');
  await page.waitForFunction(() => document.querySelectorAll('#raw-lines .raw-line').length === 6);
  await page.click('#raw-close');
  assert.equal(await page.$eval('#raw', (node) => node.hidden), true);
  // Shown again without an edit between, it is drawn anew.
  await page.click('#raw-button');
  assert.equal((await rawLines(page)).length, 6);
  await page.close();
});

// A text longer than its view: Go to line and F8 to a line that needs a
// scroll keep the focus on that line, however the view redraws.
test('go to line and F8 keep the focus on a line the view scrolls to', async () => {
  const file = path.join(work, 'long.ini');
  const filler = Array.from({ length: 400 }, (_, i) => `; line ${i + 1}`).join('\r\n');
  fs.writeFileSync(file, `${filler}\r\nNO_SUCH_KEY=1\r\n`);
  const page = await openPage();
  await openFile(page, file);
  await page.click('#raw-button');
  await page.focus('#goto-line');
  await page.keyboard.type('350');
  await press(page, 'Enter');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await settle(page);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.line), '350');
  // The finding of line 401 names no setting: F8 goes to its line.
  await page.focus('#search');
  await press(page, 'F8');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await settle(page);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.line), '401');
  await page.close();
});

test('keyboard and screen reader: a skip link, one help toggle, settings as groups named by their keys, search results announced', async (t) => {
  const { site } = siteFiles();
  const page = await openPage();
  await openFile(page, site);
  await page.evaluate(() => document.activeElement.blur());
  await press(page, 'Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Skip to the settings');
  await press(page, 'Enter');
  assert.equal(await activeSetting(page), 'setting-SYSTEM_MODE');
  // What a value takes: in each control's description, shown by one toggle.
  assert.equal(await page.$$eval('#settings details, #settings summary', (nodes) => nodes.length), 0);
  const baud = await page.accessibility.snapshot({ root: await page.$('#setting-BAUDRATE input'), interestingOnly: false });
  assert.match(baud.description, /What it takes: A whole number from -2147483648 to 2147483647\./);
  assert.equal(await page.$eval('#setting-BAUDRATE .form', (node) => node.getClientRects().length), 0);
  await page.click('#help-toggle');
  assert.equal(await page.$eval('#help-toggle', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.ok(await page.$eval('#setting-BAUDRATE .form', (node) => node.getClientRects().length) > 0);
  // A setting is a group named by its key, its marks its description.
  const group = await page.accessibility.snapshot({ root: await page.$('#setting-BAUDRATE'), interestingOnly: false });
  assert.deepEqual([group.role, group.name], ['group', 'BAUDRATE']);
  assert.match(group.description, /^not the default 1 finding$/i);
  assert.equal(await page.$eval('#setting-BAUDRATE h3', (h) => h.textContent), 'BAUDRATE');
  const stops = await page.$$eval('a[href], button, input, select, [tabindex]', (nodes) => nodes.filter((node) =>
    node.tabIndex >= 0 && !node.disabled && node.getClientRects().length > 0).length);
  t.diagnostic(`Tab stops with a file open: ${stops}`);
  assert.ok(stops < 509, `${stops} Tab stops`);
  // The number of settings a search finds is said.
  await page.focus('#search');
  await page.keyboard.type('baud');
  await announced(page, /^2 settings shown for "baud"\.$/);
  await page.keyboard.type('zzz');
  await announced(page, /^No setting matches "baudzzz"\.$/);
  await page.close();
});

test('layout: the first screen at 1366x768 names the file and shows settings, the phone comparison is a card per row, a dark scheme', async (t) => {
  const { site, other } = siteFiles();
  const page = await openPage({ width: 1366, height: 768 });
  await openFile(page, site);
  const inView = (selector) => page.$eval(selector, (node) => {
    const box = node.getBoundingClientRect();
    return box.top >= 0 && box.top < innerHeight && box.width > 0;
  });
  for (const selector of ['#file-name', '#edit-count', '#setting-SYSTEM_MODE', '#setting-SYSTEM_MODE select', '#setting-TRACK_HZ']) {
    assert.ok(await inView(selector), `${selector} is not on the first screen at 1366x768`);
  }
  await page.screenshot({ path: path.join(artifacts, 'editor-1366.png') });
  await page.close();

  const phone = await openPage({ width: 390, height: 844, isMobile: true, hasTouch: true });
  await openFile(phone, site);
  await compareWith(phone, other);
  const cards = await phone.$$eval('#compare tbody tr', (rows) => rows.map((row) => {
    const box = row.getBoundingClientRect();
    const take = row.querySelector('button').getBoundingClientRect();
    const here = row.querySelector('td.line').getBoundingClientRect();
    return { left: box.left, right: box.right, takeRight: take.right, hereWidth: here.width };
  }));
  assert.ok(cards.length >= 2);
  for (const card of cards) {
    assert.ok(card.left >= 0 && card.right <= 390 && card.takeRight <= 390, JSON.stringify(card));
    assert.ok(card.hereWidth > 250, `the card's value is ${card.hereWidth} px wide`);
  }
  await phone.evaluate(() => document.getElementById('compare').scrollIntoView());
  await phone.screenshot({ path: path.join(artifacts, 'compare-390.png') });
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(phone, 'comparing on a phone')} rules passed, comparing on a phone`);
  await phone.close();

  const dark = await openPage({ width: 1366, height: 768 });
  await dark.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  const background = await dark.$eval('body', (body) => getComputedStyle(body).backgroundColor);
  assert.equal(background, 'rgb(18, 18, 18)');
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(dark, 'dark, as loaded')} rules passed, dark, as loaded`);
  await openFile(dark, site);
  await dark.click('#findings-toggle');
  await typeInto(dark, '#setting-BRIGHTNESS input', '300');
  await compareWith(dark, other);
  await dark.click('#raw-button');
  t.diagnostic(`axe-core: 0 violations, ${await runAxe(dark, 'dark, with findings, an edit, a comparison and the text')} rules passed, dark, with findings, an edit, a comparison and the text`);
  await dark.evaluate(() => window.scrollTo(0, 0));
  await dark.screenshot({ path: path.join(artifacts, 'editor-dark.png') });
  await dark.close({ runBeforeUnload: true });
});

test('keyboard alone: open, find, edit, undo, compare, take all, save', async () => {
  const { site, other } = siteFiles();
  const page = await openPage();
  const focused = () => page.evaluate(() => document.activeElement.id);
  const tabTo = async (id, back = false) => {
    for (let presses = 0; (await focused()) !== id; ++presses) {
      assert.ok(presses < 60, `Tab does not reach #${id}`);
      await press(page, 'Tab', back ? 'Shift' : undefined);
    }
  };
  // Open: Ctrl+O.
  let chooser = page.waitForFileChooser();
  await press(page, 'o', 'Control');
  await (await chooser).accept([site]);
  await page.waitForFunction(() => document.getElementById('file-status').textContent.startsWith('Opened'));
  // Find: the search, then the one setting it shows.
  await tabTo('search');
  await page.keyboard.type('brightness');
  const input = await page.$eval('#setting-BRIGHTNESS input', (node) => node.id);
  await tabTo(input);
  // Edit, undo, redo.
  await page.keyboard.type('40');
  await press(page, 'Tab');
  assert.equal(await valueOf(page, '#setting-BRIGHTNESS input'), '40');
  await press(page, 'z', 'Control');
  assert.equal(await valueOf(page, '#setting-BRIGHTNESS input'), '30');
  await press(page, 'y', 'Control');
  assert.equal(await valueOf(page, '#setting-BRIGHTNESS input'), '40');
  // Compare, then take all.
  await tabTo('compare-button', true);
  chooser = page.waitForFileChooser();
  await press(page, 'Enter');
  await (await chooser).accept([other]);
  await page.waitForFunction(() => !document.getElementById('compare').hidden);
  await tabTo('take-all');
  assert.equal(await page.$eval('#take-all', (b) => b.textContent), 'Take all 3 rows from other.INI');
  await press(page, 'Enter');
  assert.equal(await page.$eval('#compare-body', (node) => node.innerText), 'Every setting is as in other.INI.');
  // One undo step takes all back.
  await press(page, 'z', 'Control');
  assert.equal(await page.$$eval('#compare tbody tr', (rows) => rows.length), 3);
  await press(page, 'y', 'Control');
  // Save: Ctrl+S, the file's own form and name.
  const saved = await download(page, null, () => press(page, 's', 'Control'));
  assert.equal(saved.name, 'site-042.INI');
  // The lines that set them get the values taken: no line is added.
  assert.equal(saved.bytes.toString('latin1'),
    '; site 42\r\nBAUDRATE=19200\r\nPRINTER=GEBE3\r\nTRACK_COLOR=\r\nSPEED=3\r\nTERM_NAME=OTHER\r\n');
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
