// Files in and out: a file opened (or the session's kept one) in steps,
// read and checked before it may replace unsaved edits, a refused one
// said where the technician looks, and the files saved under the opened
// file's name.
'use strict';

sysconv.component('files', (page) => {
  const { byId, el, setHidden, plural, announce } = page.dom;
  const { model } = page;

  // A file that was not opened: said as a failure with its name, its
  // reason and what to do, where the focus goes; the document, its edits
  // and findings stay as they were.
  function showFailure(name, result) {
    const reason = result.textForm ? 'it could not be read' : 'it is not a SYSTEM.DAT';
    page.editor.setStatus(`${name} was not opened: ${reason}. The settings below are as they were.`, true);
    const box = byId('open-error');
    const todo = result.textForm
      ? 'Open it again; if it is on a network drive or a stick, copy it to this computer first.'
      : 'Open the terminal\'s SYSTEM.DAT, or a text form under a name ending in .INI.';
    const still = `Still open: ${model.fileLabel()}, ${byId('edit-count').textContent.toLowerCase()}.`;
    const said = result.messages.map((message) => message.text).join(' ');
    box.replaceChildren(
      el('p', {}, el('strong', { text: `Not opened: ${name}. ` }), said),
      el('p', { text: `What to do: ${todo}` }),
      el('p', { text: still }));
    setHidden(box, false);
    box.scrollIntoView({ block: 'center' });
    box.focus({ preventScroll: true });
  }

  let dropNote = '';  // what a drop of several files left unopened
  let opening = null;  // the name of the file being opened, one at a time

  // Opens a file, or with `restoring` the session's kept one: true where
  // it opened. A file that cannot be read changes nothing, and one that
  // can is opened only once unsaved edits may be lost.
  async function open(blob, name, restoring = false) {
    if (opening !== null) {
      announce(`${name} was not opened: ${opening} is still being opened. Open it again once that is done.`);
      return false;
    }
    opening = name;
    try {
      return await steps(blob, name, restoring);
    } finally {
      opening = null;
    }
  }

  async function steps(blob, name, restoring) {
    const status = byId('file-status');
    const before = status.textContent;
    const wasFailed = status.classList.contains('failed');
    page.editor.setStatus(`Reading ${name}…`);
    let read;
    let result;
    try {
      read = await page.core.call('open', { name, blob }, `Reading ${name}`);
      result = JSON.parse(read.check);
    } catch (error) {
      await page.core.call('drop');
      showFailure(name, { textForm: true, messages: [{ text: `${name} could not be read: ${error.message || error}.` }] });
      return false;
    }
    if (!result.accepted) {
      await page.core.call('drop');
      showFailure(name, result);
      return false;
    }
    if (!restoring && !page.editor.mayLoseEdits(`Open ${name}`)) {
      await page.core.call('drop');
      page.editor.setStatus(before, wasFailed);
      return false;
    }
    const done = await page.core.call('commit', {}, `Opening ${name}`);
    const opened = JSON.parse(done.opened);
    model.opened = { messages: opened.messages, findings: opened.findings, count: opened.count };
    model.doc = { name, textForm: opened.textForm, names: opened.names, encoding: opened.encoding || null, hash: read.hash };
    let state = done.state;
    // The line ends of new text follow a text's own.
    if (opened.lineEnds && opened.lineEnds !== state.lineEnds) {
      state = (await page.core.call('lineEnds', { crlf: opened.lineEnds === 'crlf' })).state;
    }
    const kind = opened.textForm ? 'a text form' : 'a SYSTEM.DAT';
    page.editor.startFresh(`Opened ${name}, read as ${kind}.${dropNote}`, state);
    if (!restoring) {
      setHidden(byId('restored'), true);
      page.session.keepDocument({ name, blob, hash: read.hash });
      announce(`Opened ${name}. ${model.countsText(model.findingCounts())}${dropNote}`);
    }
    dropNote = '';
    return true;
  }

  let lastUrl = null;
  function download(blob, name) {
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    lastUrl = URL.createObjectURL(blob);
    const link = el('a', { href: lastUrl, download: name, hidden: true });
    document.body.append(link);
    link.click();
    link.remove();
  }

  // Saves the SYSTEM.DAT, the text as it will be saved, or the canonical
  // text, under the opened file's name; the session is then nothing to keep.
  async function save(kind) {
    const { names } = model.doc;
    const name = kind === 'dat' ? names.binary : kind === 'text' ? names.text : names.canonical;
    const type = kind === 'dat' ? 'application/octet-stream' : 'text/plain';
    const answer = await page.core.call('save', { kind, type }, `Saving ${name}`);
    const result = JSON.parse(answer.result);
    model.lastSave = result.messages;
    download(answer.blob, name);
    model.keepSaved();
    page.session.forget();
    // What was restored is saved now.
    setHidden(byId('restored'), true);
    page.findings.show();
    page.editor.showEditCount();
    announce(`Saved ${name}, ${plural(result.size, 'byte')}.${model.lastSave.length > 0 ? ' ' + model.lastSave.map((m) => m.text).join(' ') : ''}`);
  }

  function build() {
    byId('open-button').addEventListener('click', () => byId('open-file').click());
    byId('open-file').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file) open(file, file.name);
    });
    byId('save-dat').addEventListener('click', () => save('dat'));
    byId('save-text').addEventListener('click', () => save('text'));
    byId('save-canonical').addEventListener('click', () => save('canonical'));

    const cover = byId('drop-cover');
    let depth = 0;
    document.addEventListener('dragenter', (event) => {
      event.preventDefault();
      ++depth;
      cover.classList.add('shown');
    });
    document.addEventListener('dragleave', () => {
      if (--depth <= 0) {
        depth = 0;
        cover.classList.remove('shown');
      }
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      cover.classList.remove('shown');
      const files = [...((event.dataTransfer && event.dataTransfer.files) || [])];
      if (files.length === 0) return;
      const left = files.slice(1).map((file) => file.name);
      dropNote = left.length === 0 ? ''
        : ` One file opens at a time: ${left.join(', ')} ${left.length === 1 ? 'was' : 'were'} not opened.`;
      open(files[0], files[0].name);
    });
  }

  return { open, save, build };
});
