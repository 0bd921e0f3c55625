// The settings editor's page as a whole: it builds the settings from the
// core's rows, paints each state the core answers, says what each change
// changed, and binds the keys, the bar and the notices; the session of
// this tab is made again on a reload, and another tab's is offered.
'use strict';

sysconv.component('editor', (page) => {
  const { byId, el, setText, setHidden, setClass, plural, announce } = page.dom;
  const { model } = page;

  // A change of the document, made and kept for the session: the core's
  // answer, read, and its state, to paint.
  async function act(action, what) {
    const file = action.op === 'compare' ? page.session.comparedFile(action.file) : undefined;
    const answer = await page.core.call('act', { action, file }, what || 'Making the change');
    const result = JSON.parse(answer.result);
    const { state } = answer;
    const changed = result === true || (result && (result.taken || result.accepted));
    if (changed) page.session.kept(action, state.edits);
    return { result, state, changed };
  }

  function showEditCount() {
    const { state } = model;
    const dirty = model.unsaved();
    setText(byId('edit-count'), state.edits === 0 ? (dirty ? 'No edits, not saved' : 'No edits')
      : `${plural(state.edits, 'edit')}${dirty ? ', not saved' : ', saved'}`);
    setClass(byId('bar'), 'dirty', dirty);
    byId('undo').disabled = state.undo === 0;
    byId('redo').disabled = state.redo === 0;
  }

  // The bar and the buttons name the open file and what saving writes.
  function showDocument() {
    const { doc } = model;
    setText(byId('file-name'), doc.name || 'Built-in defaults');
    for (const [id, name] of [['save-dat', doc.names.binary], ['save-text', doc.names.text]]) {
      const button = byId(id);
      const extension = name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.')) : '';
      button.replaceChildren('Save ', el('span', { class: 'long', text: name }), el('span', { class: 'short', text: extension || name }));
    }
    const own = doc.textForm ? 'save-text' : 'save-dat';
    byId('save-text').toggleAttribute('aria-keyshortcuts', own === 'save-text');
    byId('save-dat').toggleAttribute('aria-keyshortcuts', own === 'save-dat');
    byId(own).setAttribute('aria-keyshortcuts', 'Control+S');
    document.title = `${doc.name || 'Built-in defaults'} · sysconv settings editor`;
  }

  // Paints a state the core answered: of the settings, those whose state
  // changed, or whose notes did, or all where the comparison changed or a
  // new document came.
  function paint(state) {
    model.state = state;
    const compare = JSON.stringify(state.compare || null);
    const all = paint.all || compare !== paint.compare;
    paint.all = false;
    paint.compare = compare;
    model.views.forEach((view, index) => {
      const setting = state.settings[index];
      if (!all && !view.notesChanged && view.version === setting.version) return;
      view.version = setting.version;
      view.notesChanged = false;
      view.update(setting);
      page.settingView.showNotes(view);
    });
    page.findings.show();
    page.compare.show();
    showEditCount();
    page.filters.apply();
    if (byId('line-ends').value !== model.state.lineEnds) byId('line-ends').value = model.state.lineEnds;
    page.rawView.afterChange();
    document.body.dataset.painted = String(++paint.count);
  }
  paint.count = 0;
  paint.all = true;

  // What a change changed, said once: each row whose value changed (of a
  // cell's row, the cell), with what was refused or found of the setting.
  function announceChange(before, how) {
    const after = model.values();
    const said = [];
    if (how.what) said.push(how.what);
    const view = how.index !== undefined ? model.views[how.index] : null;
    if (view && view.refused) said.push(view.refused);
    const changed = [];
    after.forEach((rows, i) => rows.forEach((value, r) => {
      if (value === before[i][r]) return;
      const rowKey = model.settings[i].rowKeys[r];
      const cell = how.cell && i === how.index && r === how.cell.row ? how.cell : null;
      if (cell) {
        const entry = model.state.settings[i].rows[r].entries[cell.column];
        changed.push(`${rowKey} entry ${cell.column + 1} is ${entry}`);
      } else {
        changed.push(`${rowKey} is ${value}`);
      }
    }));
    if (view && view.ended) changed.push(view.ended.replace(/\.$/, ''));
    said.push(changed.length > 0 ? changed.join('. ') : 'No value changed');
    if (view) {
      const own = model.state.settings[how.index].ownFindings
        .filter((finding) => !how.cell || finding.row === undefined || finding.row === how.cell.row);
      if (own.length > 0) said.push(own.map((finding) => finding.text).join('. '));
    }
    announce(`${said.join('. ')}.`);
  }

  // Makes a change (`action`), paints it and says it; `how` tells which
  // setting (`index`) and cell it is of, what to say first (`what`), and
  // what to do with the core's answer before it is painted (`onResult`).
  async function change(action, how = {}) {
    const before = model.values();
    const answer = await act(action, how.what);
    if (how.onResult) how.onResult(answer.result);
    if (answer.result === false) return answer.result;
    paint(answer.state);
    if (!how.quiet) announceChange(before, how);
    return answer.result;
  }

  const undo = () => change({ op: 'undo' }, { what: 'Undone' });
  const redo = () => change({ op: 'redo' }, { what: 'Redone' });

  // Whether the edits may be lost for `action`: asked only while some are
  // not saved.
  function mayLoseEdits(action) {
    if (!model.state || !model.unsaved()) return true;
    const lost = model.state.edits > 0 ? `${plural(model.state.edits, 'edit')} not saved` : 'Changes since the last save';
    // eslint-disable-next-line no-alert
    return window.confirm(`${lost} will be lost. ${action} all the same?`);
  }

  function setStatus(text, failed) {
    const status = byId('file-status');
    status.textContent = text;
    setClass(status, 'failed', !!failed);
  }

  // A new document on the page, in the state the core answered.
  function startFresh(status, state) {
    model.lastSave = [];
    page.findings.reset();
    for (const view of model.views) {
      view.typing = [];
      view.refused = null;
      view.ended = null;
    }
    paint.all = true;
    setStatus(status);
    setHidden(byId('open-error'), true);
    showDocument();
    paint(state);
    model.keepSaved();
    showEditCount();
  }

  async function startDefaults(said) {
    const { state } = await page.core.call('reset');
    model.opened = { messages: [], findings: [], count: 0 };
    model.doc = { name: null, textForm: false, names: model.kDefaultNames, encoding: null, hash: '' };
    startFresh('The built-in defaults, no file opened.', state);
    setHidden(byId('restored'), true);
    page.session.keepDocument(null);
    announce(said);
  }

  // The settings, a group at a time with the page's other work between
  // them, so that starting is no long task.
  async function buildSettings() {
    const container = byId('settings');
    const contents = byId('contents');
    let section = null;
    let group = null;
    for (const [index, setting] of model.settings.entries()) {
      if (setting.group !== group) {
        if (section) await new Promise((resolve) => setTimeout(resolve, 0));
        group = setting.group;
        const titleId = `group-${index}`;
        section = el('section', { class: 'group', 'aria-labelledby': titleId }, el('h2', { id: titleId, tabindex: -1, text: group }));
        container.append(section);
        contents.append(el('li', {}, el('a', { href: `#${titleId}`, text: group })));
      }
      section.append(page.settingView.build(setting, index));
    }
  }

  async function build() {
    await buildSettings();
    for (const part of ['findings', 'rawView', 'compare', 'filters', 'sheet', 'files']) page[part].build();

    // A link to a setting focuses it; a link to a line shows it; a link to
    // a group shows the group.
    document.addEventListener('click', (event) => {
      const link = event.target.closest && event.target.closest('a[data-setting], a[data-line], #contents a, a.skip');
      if (!link) return;
      event.preventDefault();
      if (link.dataset.setting !== undefined) {
        page.findings.goToSetting(Number(link.dataset.setting));
      } else if (link.dataset.line !== undefined) {
        page.rawView.show(Number(link.dataset.line));
      } else if (link.classList.contains('skip')) {
        const first = model.views.find((view) => !view.box.hidden);
        (first ? page.settingView.focusTarget(first) : byId('settings')).focus();
      } else {
        const heading = byId(link.getAttribute('href').slice(1));
        if (heading.closest('.group').hidden) page.filters.clear();
        heading.focus({ preventScroll: true });
        heading.scrollIntoView({ block: 'start' });
      }
    });

    byId('defaults').addEventListener('click', () => {
      if (mayLoseEdits('Start from the built-in defaults')) startDefaults('Back to the built-in defaults.');
    });
    byId('restored-discard').addEventListener('click', async () => {
      await startDefaults('The restored session is discarded; back to the built-in defaults.');
      byId('open-button').focus();
    });
    byId('undo').addEventListener('click', undo);
    byId('redo').addEventListener('click', redo);
    byId('help-toggle').addEventListener('click', () => {
      const on = byId('help-toggle').getAttribute('aria-pressed') !== 'true';
      byId('help-toggle').setAttribute('aria-pressed', String(on));
      setClass(byId('settings'), 'show-forms', on);
    });
    byId('line-ends').addEventListener('change', async () => {
      const { state } = await page.core.call('lineEnds', { crlf: byId('line-ends').value === 'crlf' });
      paint(state);
    });

    document.addEventListener('keydown', (event) => {
      if (event.key === 'F8' && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        page.findings.move(event.shiftKey ? -1 : 1);
        return;
      }
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      // Ctrl+S saves the form the file was opened in; Ctrl+O opens.
      if ((key === 's' || key === 'o') && !event.shiftKey) {
        event.preventDefault();
        if (key === 's') {
          const target = event.target;
          // A value being typed counts as typed: its change is made first.
          if (target instanceof HTMLInputElement && target.value !== target.defaultValue) target.dispatchEvent(new Event('change'));
          setTimeout(() => page.files.save(model.doc.textForm ? 'text' : 'dat'), 0);
        } else {
          byId('open-file').click();
        }
        return;
      }
      // Ctrl+Z and Ctrl+Y undo and redo the edits, except in a field whose
      // text is being typed, where they are the field's own.
      const isUndo = key === 'z' && !event.shiftKey;
      const isRedo = key === 'y' || (key === 'z' && event.shiftKey);
      if (!isUndo && !isRedo) return;
      const target = event.target;
      if (target instanceof HTMLInputElement && (target.type === 'search' ||
          (target.type === 'text' && target.value !== target.defaultValue))) return;
      event.preventDefault();
      if (isUndo) undo(); else redo();
    });

    window.addEventListener('beforeunload', (event) => {
      if (!model.unsaved()) return;
      event.preventDefault();
      event.returnValue = '';
    });

    // The bar stays above the control that has the focus, however tall it
    // wraps.
    const bar = byId('bar');
    const fitBar = () => document.documentElement.style.setProperty('scroll-padding-top', `${bar.offsetHeight + 12}px`);
    new ResizeObserver(fitBar).observe(bar);
    fitBar();
  }

  // Makes a kept session again on this page: its file opened, its changes
  // made; `from` is another tab's session taken over.
  async function restore(session, from) {
    const { record } = session;
    const blob = record.name ? await page.session.fileOf(session.key) : null;
    if (record.name && !blob) return false;
    if (blob) {
      if (!await page.files.open(blob, record.name, true)) return false;
    } else {
      const { state } = await page.core.call('reset');
      model.opened = { messages: [], findings: [], count: 0 };
      model.doc = { name: null, textForm: false, names: model.kDefaultNames, encoding: null, hash: '' };
      startFresh('The built-in defaults, no file opened.', state);
    }
    const actions = record.actions || [];
    const { state } = await page.core.call('replay', { actions, files: record.compared || [] },
      `Making ${plural(actions.length, 'change')} again`);
    paint(state);
    await page.session.adopt(session, blob ? { name: record.name, blob, hash: model.doc.hash } : null, from);
    const when = new Date(record.at).toLocaleString('en-GB');
    const what = blob ? record.name : 'the built-in defaults';
    const edits = model.state.edits > 0 ? ` with ${plural(model.state.edits, 'edit')} not saved` : '';
    const text = from ? `Opened ${what}${edits} from ${from.key[0] === page.session.kEarlierVisit ? 'an earlier visit' : 'another tab'}, as it was left on ${when}.`
      : `Restored ${what}${edits}, as it was left on ${when}.`;
    setText(byId('restored-text'), text);
    setHidden(byId('restored'), false);
    setStatus(blob ? `Opened ${record.name} again, as it was left.` : 'The built-in defaults, as they were left.');
    announce(text);
    return true;
  }

  // The sessions of other tabs, and of closed ones, each offered with a
  // way to open it here; one whose tab is open is that tab's to discard.
  function offer(others) {
    const box = byId('offers');
    const list = byId('offers-list');
    const shown = others.filter((other) => other.record.name || (other.record.actions || []).length > 0);
    setHidden(box, shown.length === 0);
    list.replaceChildren(...shown.map((other) => {
      const { record } = other;
      const what = record.name || 'the built-in defaults';
      const edits = record.edits ? ` with ${plural(record.edits, 'edit')} not saved` : '';
      const where = other.key[0] === page.session.kEarlierVisit ? 'by an earlier visit'
        : other.open ? 'in another tab, still open' : 'in a tab since closed';
      const item = el('li', {}, el('span', { text: `${what}${edits}, left ${where} on ${new Date(record.at).toLocaleString('en-GB')}. ` }));
      const take = el('button', { type: 'button', class: 'quiet small', text: `Open ${what} here` });
      take.addEventListener('click', async () => {
        if (!mayLoseEdits(`Open ${what} from the other session`)) return;
        if (await page.core.during(restore(other, other))) {
          item.remove();
          setHidden(box, list.children.length === 0);
        }
      });
      item.append(take);
      if (!other.open) {
        const drop = el('button', { type: 'button', class: 'quiet small', text: `Discard ${what}` });
        drop.addEventListener('click', async () => {
          await page.session.discard(other.key);
          item.remove();
          setHidden(box, list.children.length === 0);
          announce(`The session of ${what} is discarded.`);
          byId('open-button').focus();
        });
        item.append(' ', drop);
      }
      return item;
    }));
  }

  async function restoreSessions() {
    let sessions;
    try {
      await page.session.claimTab();
      sessions = await page.session.all();
    } catch {
      return;
    }
    const mine = sessions.mine.sort((a, b) => b.record.at - a.record.at)[0];
    if (mine) await page.core.during(restore(mine, null));
    offer(sessions.others);
  }

  function showFailure(text) {
    byId('file-status').textContent = text;
    document.body.classList.add('failed');
  }

  async function start() {
    try {
      await page.core.start();
      const { settings, state } = await page.core.call('start');
      model.settings = JSON.parse(settings);
      await build();
      startFresh('The built-in defaults, no file opened.', state);
      await restoreSessions();
      document.body.classList.add('ready');
    } catch (error) {
      showFailure(`The editor could not start: ${error.message || error}`);
    }
  }

  return { start, act, change, paint, mayLoseEdits, setStatus, startFresh, showEditCount };
});
