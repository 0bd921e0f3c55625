// The settings editor's page: it shows what the core answers and sends it
// what the user types, as typed. Every value is read, checked and written
// by the converter's own core (editor_core.cpp), which also keeps the
// edits, their undo and redo and the compared file; nothing here knows a
// rule of the text form. The page keeps the opened file and the calls
// made since in the browser's own storage, to make them again after a
// reload.
'use strict';

(function () {
  const byId = (id) => document.getElementById(id);

  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === false || value === undefined || value === null) continue;
      if (name === 'text') node.textContent = value;
      else node.setAttribute(name, value === true ? '' : String(value));
    }
    for (const child of children) if (child !== null && child !== undefined && child !== false) node.append(child);
    return node;
  }

  function showFailure(text) {
    byId('file-status').textContent = text;
    document.body.classList.add('failed');
  }

  let core = null;
  let settings = [];
  let state = null;
  const views = [];
  const kWholeRow = -1;  // a column that names no entry of a list
  const kOtherNumber = 'other';  // the choice of a number without a name
  const kDefaultNames = { text: 'SYSTEM.INI', binary: 'SYSTEM.DAT', canonical: 'SYSTEM.canonical.INI' };
  let opened = { messages: [], findings: [], count: 0 };  // the file as opened
  // The document: the opened file's name (null for the built-in
  // defaults), its form and the names its files are saved under.
  let doc = { name: null, textForm: false, names: kDefaultNames };
  let savedLines = '';  // the edit lines when last saved or opened
  let lastSave = [];  // what the last save reported

  const call = (name, returns, types, args) => core.ccall(name, returns, types || [], args || []);
  const answer = (name, types, args) => JSON.parse(call(name, 'string', types, args));
  const editLines = () => call('sysconv_edit_lines', 'string');
  const unsaved = () => editLines() !== savedLines;
  const number = (count) => count.toLocaleString('en');
  const plural = (count, one, many) => `${number(count)} ${count === 1 ? one : many || one + 's'}`;
  const nextTask = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  function bytesOf(size) {
    const at = call('sysconv_bytes', 'number');
    return core.HEAPU8.slice(at, at + size);
  }

  // A file's bytes copied piece by piece to `at` in the core's memory
  // (found anew for each piece, since the memory may grow), so that a
  // large file is never held twice.
  const kPiece = 4 * 1024 * 1024;
  async function copyIn(file, at) {
    for (let from = 0; from < file.size; from += kPiece) {
      const piece = new Uint8Array(await file.slice(from, from + kPiece).arrayBuffer());
      core.HEAPU8.set(piece, at() + from);
    }
  }

  async function withFile(file, use) {
    const at = core._malloc(Math.max(file.size, 1));
    if (!at) throw new Error('not enough memory');
    try {
      await copyIn(file, () => at);
      return use(at, file.size);
    } finally {
      core._free(at);
    }
  }

  // Sets a node's text only where it changed, so that an edit redraws only
  // what it changed.
  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }
  function setHidden(node, hidden) {
    if (node.hidden !== hidden) node.hidden = hidden;
  }
  function setClass(node, name, on) {
    if (node.classList.contains(name) !== on) node.classList.toggle(name, on);
  }

  function announce(text) {
    const region = byId('announce');
    region.textContent = '';
    setTimeout(() => { region.textContent = text; }, 50);
  }

  // --- the session kept in the browser ----------------------------------------

  // The opened file (its name and bytes, and the files compared with) and
  // every call made since, in this browser's storage for this page alone;
  // after a reload they are made again. Nothing is kept once saved.
  const keep = {
    key: location.pathname,
    file: null,  // { name, blob } as opened; null for the built-in defaults
    compared: [],  // { name, blob }, by the compare calls' numbers
    actions: [],
    stored: false,  // whether the file's record is in the storage
    failed: null,
    queue: Promise.resolve(),
  };
  let database = null;
  function openDatabase() {
    if (!database) {
      database = new Promise((resolve, reject) => {
        if (typeof indexedDB === 'undefined') throw new Error('this browser keeps no storage for the page');
        const request = indexedDB.open('sysconv-editor', 1);
        request.onupgradeneeded = () => {
          request.result.createObjectStore('files');
          request.result.createObjectStore('actions');
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    }
    return database;
  }
  async function storage(store, mode, use) {
    const db = await openDatabase();
    return new Promise((resolve, reject) => {
      const transaction = db.transaction(store, mode);
      const request = use(transaction.objectStore(store));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = transaction.onabort = () => reject(transaction.error || request.error);
    });
  }
  function keepStep(step) {
    keep.queue = keep.queue.then(step).then(() => {
      if (keep.failed) {
        keep.failed = null;
        setHidden(byId('keep-note'), true);
      }
    }, (error) => {
      keep.failed = error;
      // A full disk or a storage quota: the page works on, the session is
      // only not kept.
      const note = byId('keep-note');
      note.textContent = `This session is not kept in the browser (${error && error.message ? error.message : error}); ` +
        'a reload or a crash would lose it, so save your work.';
      setHidden(note, false);
    });
    return keep.queue;
  }
  function keepAll() {
    const record = { name: keep.file && keep.file.name, blob: keep.file && keep.file.blob, compared: keep.compared };
    const actions = keep.actions.slice();
    keep.stored = true;
    return keepStep(async () => {
      await storage('files', 'readwrite', (files) => files.put(record, keep.key));
      await storage('actions', 'readwrite', (store) => store.put({ actions, at: Date.now() }, keep.key));
    });
  }
  function keepActions() {
    if (!keep.stored) return keepAll();
    const actions = keep.actions.slice();
    return keepStep(() => storage('actions', 'readwrite', (store) => store.put({ actions, at: Date.now() }, keep.key)));
  }
  function forgetSession() {
    keep.stored = false;
    return keepStep(async () => {
      await storage('files', 'readwrite', (files) => files.delete(keep.key));
      await storage('actions', 'readwrite', (store) => store.delete(keep.key));
    });
  }
  // A new document: its file, and no calls yet.
  function keepDocument(file) {
    keep.file = file;
    keep.compared = [];
    keep.actions = [];
    // The built-in defaults unedited are nothing to keep.
    if (file) keepAll(); else forgetSession();
  }

  // A call that changes the document, made and kept for the session.
  async function act(action) {
    const result = await perform(action);
    if (result !== false) {
      keep.actions.push(action);
      keepActions();
    }
    return result;
  }
  async function perform(action) {
    switch (action.op) {
      case 'set':
        return answer('sysconv_set', ['number', 'number', 'number', 'string'], [action.index, action.row, action.column, action.value]);
      case 'revert': return answer('sysconv_revert', ['number'], [action.index]);
      case 'take': return answer('sysconv_take', ['number', 'number'], [action.index, action.row]);
      case 'takeAll': return answer('sysconv_take_all');
      case 'undo': return call('sysconv_undo', 'number') === 1;
      case 'redo': return call('sysconv_redo', 'number') === 1;
      case 'compareClose': return call('sysconv_compare_close');
      case 'compare': {
        const file = keep.compared[action.file];
        return withFile(file.blob, (at, size) => answer('sysconv_compare', ['string', 'number', 'number'], [file.name, at, size]));
      }
      default: return false;
    }
  }

  // --- one setting ---------------------------------------------------------

  // Shows `value` in a field as what the page last set there, so that
  // typing since is told apart from it.
  function show(input, value) {
    if (input.defaultValue !== value) input.defaultValue = value;
    if (input.value !== value) input.value = value;
  }

  function textInput(setting, id, label) {
    // Text as typed: the core decides what it means. A keyboard of digits
    // where no entry is below 0.
    return el('input', {
      type: 'text', id, inputmode: setting.control !== 'text' && setting.min >= 0 ? 'numeric' : null,
      'aria-label': label, autocomplete: 'off', spellcheck: 'false', class: setting.control === 'text' ? 'wide' : 'narrow',
    });
  }

  // A setting's first control that can take the focus, or the setting.
  function focusTarget(view) {
    const controls = view.box.querySelectorAll('.value input, .value select, .value button');
    return [...controls].find((control) => !control.disabled && control.getClientRects().length > 0) || view.box;
  }

  function buildSetting(setting, index) {
    const id = `setting-${index}`;
    const key = setting.key;
    // A control is described by its setting's description, default, how a
    // value is read and what is found of it.
    const describedBy = `${id}-description ${id}-default ${id}-form ${id}-notes`;
    // A group named by its key, its marks its description.
    const box = el('div', { class: 'setting', id: `setting-${key}`, tabindex: -1, role: 'group', 'aria-labelledby': `${id}-key`,
      'aria-describedby': `${id}-marks` });
    const marks = el('span', { class: 'marks', id: `${id}-marks` });
    const differs = el('span', { class: 'mark differs', hidden: true, text: 'not the default' });
    const edited = el('span', { class: 'mark edited', hidden: true, text: 'edited' });
    const found = el('span', { class: 'mark found', hidden: true });
    const unlike = el('span', { class: 'mark unlike', hidden: true, text: 'unlike the compared file' });
    marks.append(differs, edited, found, unlike);
    const heading = el('h3', { class: 'key', id: `${id}-key` }, key);
    const controls = el('div', { class: 'controls' });
    const defaults = el('p', { class: 'default', id: `${id}-default` });
    const sameInEachRow = setting.defaults.every((value) => value === setting.defaults[0]);
    defaults.textContent = setting.rows === 1
      ? `Default: ${setting.defaults[0]}`
      : sameInEachRow
        ? `Default: ${setting.defaults[0]} in each row`
        : `Default: ${setting.defaults.map((value, row) => `${setting.rowKeys[row]}=${value}`).join('; ')}`;
    const asOpened = el('p', { class: 'as-opened' });
    const revert = el('button', { type: 'button', class: 'quiet small', text: `Revert ${key}` });
    const editedInfo = el('div', { class: 'edited-info', hidden: true }, asOpened, revert);
    // Not a live region: an edit's outcome is said once, by the page's own.
    const notes = el('ul', { class: 'notes', id: `${id}-notes` });
    box.append(
      el('div', { class: 'about' },
        el('div', { class: 'head' }, heading, marks),
        el('p', { class: 'description', id: `${id}-description`, text: setting.description }),
        el('p', { class: 'form', id: `${id}-form`, text: `How a value is read: ${setting.valueForm}` })),
      el('div', { class: 'value' }, controls, defaults, editedInfo, notes),
    );
    revert.addEventListener('click', async () => {
      await act({ op: 'revert', index });
      afterChange(`Reverted ${key}`);
    });

    const view = { box, notes, setting, typing: [], refused: null, update: null, searchText: '' };
    view.searchText = `${setting.rowKeys.join(' ')} ${setting.description}`.toLowerCase();
    const set = async (row, column, value) => {
      const result = await act({ op: 'set', index, row, column, value });
      view.typing = [];
      view.refused = result.taken ? null
        : result.reason ? `Not taken: ${result.reason}. ${setting.rowKeys[row]} keeps its value.`
          : `A cell holds one number: '${value}' is not taken, since it would move the entries after it. ${setting.rowKeys[row]} keeps its value.`;
      afterChange(null, index);
    };
    // While a value is typed, what the check finds of it, without setting it.
    let typing = null;
    const watch = (input, row, column) => input.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => {
        const result = answer('sysconv_check', ['number', 'number', 'number', 'string'], [index, row, column, input.value]);
        view.typing = result.reason ? [{ text: result.reason }] : result.findings;
        showNotes(view);
      }, 150);
    });
    const commit = (input, row, column) => input.addEventListener('change', () => {
      clearTimeout(typing);
      set(row, column, input.value);
    });

    const mark = (current) => {
      setHidden(differs, !current.rows.some((row) => row.changed));
      const editedRows = current.rows.map((row, r) => [row, r]).filter(([row]) => row.line !== undefined);
      setHidden(edited, editedRows.length === 0);
      setHidden(editedInfo, edited.hidden);
      if (!edited.hidden) {
        setText(asOpened, editedRows.map(([row, r]) =>
          `${setting.rowKeys[r]} as opened: ${row.opened}; your line: ${setting.rowKeys[r]}=${row.line}`).join('. '));
      }
      setHidden(found, current.findings === 0);
      setText(found, plural(current.findings, 'finding'));
      const unlikeRows = state.compare ? state.compare.rows.filter((row) => row.setting === index) : [];
      setHidden(unlike, unlikeRows.length === 0);
      setClass(box, 'differs', !differs.hidden);
      setClass(box, 'edited', !edited.hidden);
      setClass(box, 'has-findings', !found.hidden);
      view.edited = !edited.hidden;
      view.changed = !differs.hidden;
      view.found = !found.hidden;
      view.unlike = !unlike.hidden;
    };

    if (setting.control === 'list') {
      const table = el('table', { class: 'entries', 'aria-describedby': describedBy });
      table.append(el('caption', { text: `${key}, one entry per cell` }));
      const head = el('tr', {}, el('td', {}));
      for (let c = 0; c < setting.entries; ++c) head.append(el('th', { scope: 'col', text: String(c + 1) }));
      table.append(el('thead', {}, head));
      const body = el('tbody');
      const cells = [];
      const rows = [];
      for (let r = 0; r < setting.rows; ++r) {
        const rowKey = setting.rowKeys[r];
        const tr = el('tr', {}, el('th', { scope: 'row', text: rowKey }));
        cells.push([]);
        for (let c = 0; c < setting.entries; ++c) {
          const input = textInput(setting, `${id}-${r}-${c}`, `${rowKey} entry ${c + 1}`);
          input.dataset.cell = `${r + 1}.${c + 1}`;
          watch(input, r, c);
          commit(input, r, c);
          cells[r].push(input);
          tr.append(el('td', {}, input));
        }
        rows.push(tr);
        body.append(tr);
      }
      table.append(body);
      controls.append(el('div', { class: 'scroll' }, table));
      view.update = (current) => {
        current.rows.forEach((row, r) => {
          row.entries.forEach((entry, c) => {
            const cell = cells[r][c];
            show(cell, String(entry));
            // Past a zero-ended list's end: kept in SYSTEM.DAT, not in the text form.
            const past = c >= row.length;
            if (cell.classList.contains('past-end') !== past) {
              cell.classList.toggle('past-end', past);
              cell.setAttribute('aria-label', `${setting.rowKeys[r]} entry ${c + 1}${past ? ', after the end of the list' : ''}`);
            }
          });
          setClass(rows[r], 'differs', row.changed);
          setClass(rows[r], 'edited', row.line !== undefined);
        });
        mark(current);
      };
    } else if (setting.control === 'flag') {
      const check = el('input', { type: 'checkbox', id: `${id}-control`, 'aria-describedby': `${id}-limit ${describedBy}` });
      const limit = el('span', { class: 'limit', id: `${id}-limit` });
      controls.append(check, el('label', { for: `${id}-control`, text: `${key} = 1` }), limit);
      check.addEventListener('change', () => set(0, kWholeRow, check.checked ? '1' : '0'));
      view.update = (current) => {
        const value = current.rows[0].value;
        check.checked = value !== '0';
        check.indeterminate = value !== '0' && value !== '1';
        const other = value === '1' ? '0' : '1';
        const can = current.settable.includes(other);
        check.disabled = !can;
        setText(limit, can
          ? ''
          : `Stored: ${value}. A line of the text form cannot make it ${other}, so neither can this page.`);
        mark(current);
      };
    } else if (setting.valueNames.length > 0 || setting.choices.length > 0) {
      // Named values, and for a number any other as typed.
      const names = new Map(setting.valueNames.map((name) => [String(name.number), name.name]));
      const values = setting.choices.length > 0 ? setting.choices : setting.valueNames.map((name) => String(name.number));
      const select = el('select', { id: `${id}-control`, 'aria-describedby': describedBy });
      for (const value of values) {
        select.append(el('option', { value, text: names.has(value) ? `${value}: ${names.get(value)}` : value }));
      }
      const typed = setting.control === 'number';
      const otherInput = typed ? textInput(setting, `${id}-other`, `${key}, another number`) : null;
      if (typed) select.append(el('option', { value: kOtherNumber, text: 'another number' }));
      controls.append(el('label', { for: `${id}-control`, text: `${key} value` }), select);
      if (otherInput) {
        otherInput.setAttribute('aria-describedby', describedBy);
        controls.append(otherInput);
        watch(otherInput, 0, kWholeRow);
        commit(otherInput, 0, kWholeRow);
      }
      select.addEventListener('change', () => {
        if (select.value === kOtherNumber) {
          otherInput.hidden = false;
          otherInput.focus();
          return;
        }
        set(0, kWholeRow, select.value);
      });
      view.update = (current) => {
        const value = current.rows[0].value;
        const named = values.includes(value);
        if (!named && !typed) {
          if (![...select.options].some((option) => option.value === value)) {
            select.append(el('option', { value, text: value }));
          }
        }
        select.value = named || !typed ? value : kOtherNumber;
        if (otherInput) {
          show(otherInput, value);
          setHidden(otherInput, named);
        }
        mark(current);
      };
    } else {
      const input = textInput(setting, `${id}-control`, null);
      input.removeAttribute('aria-label');
      input.setAttribute('aria-describedby', describedBy);
      controls.append(el('label', { for: `${id}-control`, text: `${key} value` }), input);
      watch(input, 0, kWholeRow);
      commit(input, 0, kWholeRow);
      view.update = (current) => {
        show(input, current.rows[0].value);
        mark(current);
      };
    }
    views.push(view);
    return box;
  }

  // Beside a setting: what was refused, what stands against the value
  // being typed, and the first of its findings in the document as it will
  // be saved.
  function showNotes(view) {
    const index = views.indexOf(view);
    const items = [];
    if (view.refused) items.push({ text: view.refused });
    for (const finding of view.typing) items.push({ text: `While typing: ${finding.text}` });
    const current = state && state.settings[index];
    const own = current ? current.ownFindings : [];
    items.push(...own);
    const more = current ? current.findings - own.length : 0;
    const key = JSON.stringify([items, more]);
    if (key === view.shownNotes) return;
    view.shownNotes = key;
    const list = items.map((item) => (item.id ? findingItem(item, false) : el('li', { text: item.text })));
    if (more > 0) list.push(el('li', { class: 'more-findings', text: `and ${plural(more, 'more finding')} in ${fileLabel()}` }));
    view.notes.replaceChildren(...list);
  }

  // --- findings ------------------------------------------------------------

  // A finding as the page says it, numbered once: "Line N: " unless its
  // text names its line. With `toSetting`, its text links to its setting;
  // its line links to the line in the text as it will be saved.
  function findingItem(finding, toSetting) {
    const item = el('li');
    if (finding.line > 0 && !finding.lineInText) {
      item.append(el('a', { href: '#raw', 'data-line': finding.line, text: `Line ${number(finding.line)}` }), ': ');
    }
    const toLine = finding.line > 0 && finding.lineInText;
    const text = toSetting && finding.setting >= 0
      ? el('a', { href: `#setting-${settings[finding.setting].key}`, 'data-setting': finding.setting, text: finding.text })
      : toLine ? el('a', { href: '#raw', 'data-line': finding.line, text: finding.text }) : el('span', { text: finding.text });
    item.append(text);
    if (toLine && text.dataset.line === undefined) {
      item.append(' ', el('a', { href: '#raw', 'data-line': finding.line, class: 'to-line', text: '(show the line)' }));
    }
    if (finding.explanation) {
      // The German text is the program's own, as it prints it.
      text.setAttribute('lang', 'de');
      item.append(el('span', { class: 'explanation', lang: 'en', text: ` (${finding.explanation})` }));
    }
    return item;
  }

  function findingList(title, findings, more) {
    if (findings.length === 0) return null;
    const list = el('ul', { class: 'finding-list' });
    list.append(...findings.map((finding) => findingItem(finding, true)));
    return el('div', { class: 'findings-part' }, el('h3', { text: title }), list, more || null);
  }

  // Every finding the panel lists, in its order, and how many there are:
  // one count for the panel, the announcements and F8.
  function listedFindings() {
    if (!state) return [];
    return [...opened.messages, ...state.findings, ...lastSave];
  }
  function findingCounts() {
    const own = opened.messages.length + (state ? state.count : opened.count);
    return { own, saving: lastSave.length, total: own + lastSave.length };
  }
  const fileLabel = () => doc.name || 'the built-in defaults';

  // The document's findings as it will be saved, with what opening it
  // said: the first of them, however many.
  function showOpenedFindings() {
    const listed = opened.messages.length + state.findings.length;
    const own = opened.messages.length + state.count;
    const more = own > listed
      ? el('p', { class: 'more', text: `Listed are the first ${number(listed)} of the ${number(own)} findings of ${fileLabel()}; ` +
          `sysconv --check ${doc.name || 'FILE'} prints them all.` })
      : null;
    const key = JSON.stringify([opened.messages, state.findings, own]);
    if (key === showOpenedFindings.shown) return;
    showOpenedFindings.shown = key;
    byId('findings-opened').replaceChildren(...[
      findingList(doc.name || 'The built-in defaults', [...opened.messages, ...state.findings], more),
    ].filter(Boolean));
  }

  function countsText(counts) {
    if (counts.total === 0) return 'No findings.';
    const parts = [];
    if (counts.own > 0) parts.push(`${number(counts.own)} in ${fileLabel()}`);
    if (counts.saving > 0) parts.push(`${number(counts.saving)} from the last save`);
    return `${plural(counts.total, 'finding')}: ${parts.join(', ')}.`;
  }

  // The document's findings, and the last save's, after each change.
  function showCurrentFindings() {
    showOpenedFindings();
    const key = JSON.stringify([lastSave]);
    if (key !== showCurrentFindings.shown) {
      showCurrentFindings.shown = key;
      byId('findings-now').replaceChildren(...[findingList('The last save', lastSave)].filter(Boolean));
    }
    const counts = findingCounts();
    setText(byId('findings-count'), `(${number(counts.total)})`);
    setText(byId('findings-summary'), countsText(counts));
    const none = counts.total === 0;
    for (const id of ['prev-finding', 'next-finding', 'findings-toggle']) byId(id).disabled = none;
    if (none && byId('findings-toggle').getAttribute('aria-expanded') === 'true') toggleFindings(false);
  }

  function toggleFindings(open) {
    const toggle = byId('findings-toggle');
    toggle.setAttribute('aria-expanded', String(open));
    toggle.textContent = open ? 'Hide the list' : 'Show the list';
    setHidden(byId('findings-list'), !open);
  }

  // F8 and Shift+F8: the next or previous finding, at its setting, or at
  // its line where it names no setting, or in the list.
  let findingAt = -1;
  function moveFinding(step) {
    const all = listedFindings();
    if (all.length === 0) {
      announce('No findings.');
      return;
    }
    findingAt = ((findingAt + step) % all.length + all.length) % all.length;
    const finding = all[findingAt];
    const counts = findingCounts();
    const where = finding.line > 0 && !finding.lineInText ? `Line ${number(finding.line)}: ` : '';
    const of = all.length === counts.total ? number(counts.total) : `${number(all.length)} listed (${number(counts.total)} in all)`;
    if (finding.setting >= 0) goToSetting(finding.setting);
    else if (finding.line > 0) showRaw(finding.line);
    else {
      toggleFindings(true);
      const item = byId('findings-list').querySelectorAll('li')[findingAt];
      if (item) {
        item.tabIndex = -1;
        item.focus();
      }
    }
    announce(`Finding ${number(findingAt + 1)} of ${of}: ${where}${finding.text}`);
  }

  // A link to a setting: show it, whatever the filters hide, and focus it.
  function goToSetting(index) {
    const view = views[index];
    if (view.box.hidden) clearFilters();
    const target = focusTarget(view);
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: 'center' });
  }

  // --- the text as it will be saved ------------------------------------------

  // Drawn a screenful at a time, so that a file of a million lines shows
  // as fast as one of a hundred.
  const kLineHeight = 20;
  const raw = { open: false, text: '', starts: [], current: 0, marked: new Map(), stale: true, timer: null };

  function lineEnds() {
    return byId('line-ends').value === 'crlf' ? 1 : 0;
  }

  function readSavedText() {
    // As the reader reads it: UTF-16 as UTF-8, without its mark.
    const result = answer('sysconv_saved_text_read', ['number'], [lineEnds()]);
    raw.text = new TextDecoder('utf-8').decode(bytesOf(result.size));
    const starts = [0];
    for (let at = raw.text.indexOf('\n'); at !== -1 && at + 1 < raw.text.length; at = raw.text.indexOf('\n', at + 1)) starts.push(at + 1);
    if (raw.text.length === 0) starts.length = 0;
    raw.starts = starts;
    raw.stale = false;
  }

  function markedLines() {
    const marked = new Map();
    const add = (finding) => {
      if (finding.line <= 0) return;
      if (!marked.has(finding.line)) marked.set(finding.line, []);
      if (!marked.get(finding.line).includes(finding.text)) marked.get(finding.line).push(finding.text);
    };
    listedFindings().forEach(add);
    if (state) for (const setting of state.settings) setting.ownFindings.forEach(add);
    return marked;
  }

  function lineText(n) {
    const start = raw.starts[n - 1];
    const end = n < raw.starts.length ? raw.starts[n] : raw.text.length;
    let text = raw.text.slice(start, Math.min(end, start + 2000));
    text = text.replace(/\r?\n$/, '');
    if (end - start > 2000) text += ` … (${number(end - start - 2000)} more characters)`;
    return text;
  }

  function drawRaw() {
    const view = byId('raw-view');
    const count = raw.starts.length;
    byId('raw-space').style.height = `${count * kLineHeight}px`;
    const first = Math.max(1, Math.floor(view.scrollTop / kLineHeight) - 10);
    const last = Math.min(count, first + Math.ceil(view.clientHeight / kLineHeight) + 20);
    const lines = byId('raw-lines');
    lines.style.top = `${(first - 1) * kLineHeight}px`;
    const rows = [];
    for (let n = first; n <= last; ++n) {
      const found = raw.marked.get(n);
      const row = el('div', { class: `raw-line${found ? ' found' : ''}${n === raw.current ? ' current' : ''}`, 'data-line': n,
        id: n === raw.current ? 'raw-current' : null, tabindex: n === raw.current ? -1 : null },
      el('span', { class: 'no', text: String(n) }),
      el('span', { class: 'flag', text: found ? '!' : '' }),
      el('span', { class: 't', text: lineText(n) }),
      found ? el('span', { class: 'visually-hidden', text: ` Finding: ${found.join(' ')}` }) : null);
      if (found) row.title = found.join('\n');
      rows.push(row);
    }
    lines.replaceChildren(...rows);
  }

  function refreshRaw() {
    if (!raw.open) {
      raw.stale = true;
      return;
    }
    readSavedText();
    raw.marked = markedLines();
    setText(byId('raw-name'), doc.textForm ? doc.names.text : `${doc.names.text} (${doc.name ? `the text of ${doc.name}` : 'the built-in defaults'})`);
    setText(byId('raw-info'), `${plural(raw.starts.length, 'line')}, ${plural(raw.marked.size, 'line')} with findings`);
    setHidden(byId('raw-warning'), true);
    drawRaw();
  }

  // After an edit: the text anew once the form has painted.
  function rawAfterChange() {
    raw.stale = true;
    if (!raw.open) return;
    clearTimeout(raw.timer);
    raw.timer = setTimeout(refreshRaw, 0);
  }

  function showRaw(line) {
    const section = byId('raw');
    if (!raw.open) {
      raw.open = true;
      setHidden(section, false);
      byId('raw-button').setAttribute('aria-expanded', 'true');
    }
    if (raw.stale) refreshRaw();
    if (line === undefined) {
      section.scrollIntoView({ block: 'start' });
      return;
    }
    const count = raw.starts.length;
    const n = Math.min(Math.max(1, line), Math.max(count, 1));
    raw.current = n;
    const view = byId('raw-view');
    section.scrollIntoView({ block: 'start' });
    view.scrollTop = Math.max(0, (n - 1) * kLineHeight - view.clientHeight / 3);
    drawRaw();
    const target = byId('raw-current');
    if (target) target.focus({ preventScroll: true });
    const found = raw.marked.get(n);
    announce(`Line ${number(n)} of ${number(count)}: ${count > 0 ? lineText(n) : ''}${found ? `. Finding: ${found.join(' ')}` : ''}`);
  }

  function closeRaw() {
    raw.open = false;
    raw.text = '';
    raw.starts = [];
    setHidden(byId('raw'), true);
    byId('raw-button').setAttribute('aria-expanded', 'false');
    byId('raw-button').focus();
  }

  // --- the compared file ---------------------------------------------------

  function showCompare() {
    const section = byId('compare');
    const compare = state.compare;
    setHidden(section, !compare);
    setHidden(byId('only-differs-label'), !compare);
    if (!compare) {
      byId('only-differs').checked = false;
      return;
    }
    setText(byId('compare-name'), compare.name);
    const key = JSON.stringify(compare);
    if (key === showCompare.shown) return;
    showCompare.shown = key;
    const takeAll = byId('take-all');
    setHidden(takeAll, compare.rows.length === 0);
    takeAll.textContent = `Take all ${plural(compare.rows.length, 'row')} from ${compare.name}`;
    if (compare.rows.length === 0) {
      byId('compare-body').replaceChildren(el('p', { text: `Every setting is as in ${compare.name}.` }));
      return;
    }
    // On a phone each row is a card of its own, so the roles are said as
    // they are meant.
    const table = el('table', { class: 'compare', role: 'table' },
      el('caption', { text: `${plural(compare.rows.length, 'row')} unlike ${compare.name}` }),
      el('thead', { role: 'rowgroup' }, el('tr', { role: 'row' },
        el('th', { scope: 'col', role: 'columnheader', text: 'Setting' }),
        el('th', { scope: 'col', role: 'columnheader', text: 'Here' }),
        el('th', { scope: 'col', role: 'columnheader', text: compare.name }),
        el('th', { scope: 'col', role: 'columnheader', text: 'Action' }))));
    const body = el('tbody', { role: 'rowgroup' });
    for (const row of compare.rows) {
      const take = el('button', { type: 'button', class: 'quiet small', text: `Take ${row.key}` });
      take.addEventListener('click', async () => {
        await act({ op: 'take', index: row.setting, row: row.row });
        afterChange(`Took ${row.key} from ${compare.name}`, row.setting);
      });
      const link = el('a', { href: `#setting-${settings[row.setting].key}`, 'data-setting': row.setting, text: row.key });
      body.append(el('tr', { role: 'row' },
        el('th', { scope: 'row', role: 'rowheader' }, link),
        el('td', { class: 'line', role: 'cell', 'data-label': 'Here', text: row.mine || '(no line)' }),
        el('td', { class: 'line', role: 'cell', 'data-label': compare.name, text: row.theirs || '(no line)' }),
        el('td', { role: 'cell' }, take)));
    }
    table.append(body);
    byId('compare-body').replaceChildren(el('div', { class: 'scroll' }, table));
  }

  // --- find and filter -----------------------------------------------------

  const filters = ['only-edited', 'only-changed', 'only-findings', 'only-differs'];

  function clearFilters() {
    byId('search').value = '';
    for (const filter of filters) byId(filter).checked = false;
    applyFilters();
  }

  function applyFilters() {
    const words = byId('search').value.toLowerCase().split(/\s+/).filter(Boolean);
    const want = Object.fromEntries(filters.map((filter) => [filter, byId(filter).checked]));
    let shown = 0;
    views.forEach((view) => {
      const show = words.every((word) => view.searchText.includes(word)) &&
        (!want['only-edited'] || view.edited) && (!want['only-changed'] || view.changed) &&
        (!want['only-findings'] || view.found) && (!want['only-differs'] || view.unlike);
      if (view.box.hidden === show) view.box.hidden = !show;
      if (show) ++shown;
    });
    for (const group of document.querySelectorAll('#settings .group')) {
      const empty = !group.querySelector('.setting:not([hidden])');
      if (group.hidden !== empty) group.hidden = empty;
    }
    const all = shown === views.length;
    const said = all ? `All ${views.length} settings are shown.` : `${shown} of ${views.length} settings are shown.`;
    setText(byId('shown-count'), said);
    return shown;
  }

  // What a search or a filter leaves, said once the typing pauses.
  let searchTimer = null;
  function filtersChanged() {
    const shown = applyFilters();
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      const typed = byId('search').value.trim();
      announce(shown === 0 ? `No setting matches${typed ? ` "${typed}"` : ''}.`
        : `${plural(shown, 'setting')} shown${typed ? ` for "${typed}"` : ''}.`);
    }, 400);
  }

  // --- state ---------------------------------------------------------------

  function showEditCount() {
    const count = state.edits;
    const dirty = unsaved();
    setText(byId('edit-count'), count === 0 ? (dirty ? 'No edits, not saved' : 'No edits')
      : `${plural(count, 'edit')}${dirty ? ', not saved' : ', saved'}`);
    setClass(byId('bar'), 'dirty', dirty);
    byId('undo').disabled = state.undo === 0;
    byId('redo').disabled = state.redo === 0;
  }

  // The bar and the buttons name the open file and what saving writes.
  function showDocument() {
    setText(byId('file-name'), doc.name || 'Built-in defaults');
    for (const [id, name] of [['save-dat', doc.names.binary], ['save-text', doc.names.text]]) {
      const button = byId(id);
      const extension = name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.')) : '';
      button.replaceChildren('Save ', el('span', { class: 'long', text: name }),
        el('span', { class: 'short', text: extension || name }));
    }
    const own = doc.textForm ? 'save-text' : 'save-dat';
    byId('save-text').toggleAttribute('aria-keyshortcuts', own === 'save-text');
    byId('save-dat').toggleAttribute('aria-keyshortcuts', own === 'save-dat');
    byId(own).setAttribute('aria-keyshortcuts', 'Control+S');
    document.title = `${doc.name || 'Built-in defaults'} · sysconv settings editor`;
  }

  function refresh() {
    state = answer('sysconv_state');
    views.forEach((view, index) => view.update(state.settings[index]));
    views.forEach(showNotes);
    showCurrentFindings();
    showCompare();
    showEditCount();
    applyFilters();
    rawAfterChange();
  }

  // After an edit, an undo or a revert: the page anew, and the settings
  // whose values changed said once.
  function afterChange(what, index) {
    const before = state.settings.map((setting) => setting.rows.map((row) => row.value).join('; '));
    refresh();
    const changed = state.settings
      .map((setting, i) => [i, setting.rows.map((row) => row.value).join('; ')])
      .filter(([i, values]) => values !== before[i])
      .map(([i, values]) => `${settings[i].key} is ${values}`);
    const said = [];
    if (what) said.push(what);
    if (index !== undefined && views[index].refused) said.push(views[index].refused);
    said.push(changed.length > 0 ? changed.join('. ') : 'No value changed');
    if (index !== undefined) {
      const found = state.settings[index].ownFindings.map((finding) => finding.text);
      if (found.length > 0) said.push(found.join('. '));
    }
    announce(`${said.join('. ')}.`);
  }

  async function undo() {
    if (await act({ op: 'undo' })) afterChange('Undone');
  }

  async function redo() {
    if (await act({ op: 'redo' })) afterChange('Redone');
  }

  // Whether the edits may be lost for `action`: asked only while some are
  // not saved.
  function mayLoseEdits(action) {
    if (!state || !unsaved()) return true;
    const lost = state.edits > 0 ? `${plural(state.edits, 'edit')} not saved` : 'Changes since the last save';
    // eslint-disable-next-line no-alert
    return window.confirm(`${lost} will be lost. ${action} all the same?`);
  }

  function setStatus(text, failed) {
    const status = byId('file-status');
    status.textContent = text;
    setClass(status, 'failed', !!failed);
  }

  function startFresh(status) {
    savedLines = editLines();
    lastSave = [];
    findingAt = -1;
    for (const view of views) {
      view.typing = [];
      view.refused = null;
    }
    setStatus(status);
    setHidden(byId('open-error'), true);
    showDocument();
    refresh();
    toggleFindings(false);
  }

  let dropNote = '';  // what a drop of several files left unopened

  // A file that was not opened: said as a failure, with its reason and
  // what to do; the document, its edits and findings stay as they were.
  function showOpenFailure(name, result) {
    const reason = result.textForm ? 'it could not be read' : 'it is not a SYSTEM.DAT';
    setStatus(`${name} was not opened: ${reason}. The settings below are as they were.`, true);
    const box = byId('open-error');
    const todo = result.textForm
      ? 'Open it again; if it is on a network drive or a stick, copy it to this computer first.'
      : 'Open the terminal\'s SYSTEM.DAT, or a text form under a name ending in .INI.';
    const still = `Still open: ${doc.name || 'the built-in defaults'}, ${byId('edit-count').textContent.toLowerCase()}.`;
    box.replaceChildren(
      el('p', {}, el('strong', { text: `Not opened: ${name}. ` }), result.messages.map((message) => message.text).join(' ')),
      el('p', { text: `What to do: ${todo}` }),
      el('p', { text: still }));
    setHidden(box, false);
    announce(`${name} was not opened. ${result.messages.map((message) => message.text).join(' ')} ${still}`);
  }

  // Opens a file (or the session's kept one) in steps with a paint between
  // them; a file that cannot be read changes nothing, and one that can is
  // opened only once unsaved edits may be lost.
  let opening = null;  // the name of the file being opened, one at a time
  async function openBlob(blob, name, restoring) {
    if (opening !== null) {
      announce(`${name} was not opened: ${opening} is still being opened. Open it again once that is done.`);
      return false;
    }
    opening = name;
    try {
      return await openSteps(blob, name, restoring);
    } finally {
      opening = null;
    }
  }
  async function openSteps(blob, name, restoring) {
    const before = byId('file-status').textContent;
    const wasFailed = byId('file-status').classList.contains('failed');
    setStatus(`Reading ${name}…`);
    await nextTask();
    let result;
    try {
      const at = call('sysconv_open_buffer', 'number', ['string', 'number'], [name, blob.size]);
      await copyIn(blob, () => at);
      await nextTask();
      result = answer('sysconv_open_check');
    } catch (error) {
      call('sysconv_open_drop');
      showOpenFailure(name, { textForm: true, messages: [{ text: `${name} could not be read: ${error.message || error}.` }] });
      return false;
    }
    if (!result.accepted) {
      call('sysconv_open_drop');
      showOpenFailure(name, result);
      return false;
    }
    if (!restoring && !mayLoseEdits(`Open ${name}`)) {
      call('sysconv_open_drop');
      setStatus(before, wasFailed);
      return false;
    }
    await nextTask();
    const done = answer('sysconv_open_commit');
    opened = { messages: done.messages, findings: done.findings, count: done.count };
    doc = { name, textForm: done.textForm, names: done.names };
    if (done.lineEnds) byId('line-ends').value = done.lineEnds;
    const kind = done.textForm ? 'a text form' : 'a SYSTEM.DAT';
    startFresh(`Opened ${name}, read as ${kind}.${dropNote}`);
    if (!restoring) {
      setHidden(byId('restored'), true);
      keepDocument({ name, blob });
      announce(`Opened ${name}. ${countsText(findingCounts())}${dropNote}`);
    }
    dropNote = '';
    return true;
  }

  function compareBytes(name, at, size) {
    const result = answer('sysconv_compare', ['string', 'number', 'number'], [name, at, size]);
    return result;
  }

  async function compareFile(file) {
    if (!file) return;
    let result;
    try {
      result = await withFile(file, (at, size) => compareBytes(file.name, at, size));
    } catch (error) {
      byId('compare-status').textContent = `${file.name} could not be read: ${error.message || error}.`;
      return;
    }
    if (!result.accepted) {
      const said = `${file.name} was not opened to compare: it is not a SYSTEM.DAT.`;
      byId('compare-status').textContent = said;
      announce(`${said} ${result.messages.map((message) => message.text).join(' ')}`);
      return;
    }
    keep.compared.push({ name: file.name, blob: file });
    keep.actions.push({ op: 'compare', file: keep.compared.length - 1 });
    keepAll();
    byId('compare-status').textContent = '';
    refresh();
    byId('compare').scrollIntoView({ block: 'start' });
    announce(`Compared with ${file.name}: ${plural(state.compare.rows.length, 'row')} unlike it.`);
  }

  function openFile(file) {
    if (!file) return;
    openBlob(file, file.name, false);
  }

  let lastUrl = null;
  function download(bytes, name, type) {
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    lastUrl = URL.createObjectURL(new Blob([bytes], { type }));
    const link = el('a', { href: lastUrl, download: name, hidden: true });
    document.body.append(link);
    link.click();
    link.remove();
  }

  // Saves the SYSTEM.DAT, the text as it will be saved, or the canonical
  // text, under the opened file's name; the session is then nothing to keep.
  function save(kind) {
    const crlf = [lineEnds()];
    const result = kind === 'dat' ? answer('sysconv_container')
      : kind === 'text' ? answer('sysconv_saved_text', ['number'], crlf)
        : answer('sysconv_text_form', ['number'], crlf);
    lastSave = result.messages;
    const name = kind === 'dat' ? doc.names.binary : kind === 'text' ? doc.names.text : doc.names.canonical;
    download(bytesOf(result.size), name, kind === 'dat' ? 'application/octet-stream' : 'text/plain');
    savedLines = editLines();
    forgetSession();
    showCurrentFindings();
    showEditCount();
    announce(`Saved ${name}, ${plural(result.size, 'byte')}.${lastSave.length > 0 ? ' ' + lastSave.map((m) => m.text).join(' ') : ''}`);
  }

  // --- the printed settings sheet --------------------------------------------

  // Every setting with its value, those not at their default marked in
  // words, and the findings: built as it is printed.
  function buildSheet() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}`;
    const sheet = byId('sheet');
    const parts = [
      el('h1', { text: `Settings of ${doc.name || 'the built-in defaults'}` }),
      el('p', { class: 'sheet-about', text: `Printed ${date} by the sysconv settings editor. ${byId('edit-count').textContent}. ` +
        'Rows marked "changed" are not at the built-in default.' }),
    ];
    let body = null;
    let group = null;
    settings.forEach((setting, index) => {
      if (setting.group !== group) {
        group = setting.group;
        body = el('tbody');
        parts.push(el('table', { class: 'sheet-table' }, el('caption', { text: group }),
          el('thead', {}, el('tr', {}, el('th', { scope: 'col', text: 'Setting' }), el('th', { scope: 'col', text: 'Value' }),
            el('th', { scope: 'col', text: 'Default?' }))), body));
      }
      state.settings[index].rows.forEach((row, r) => {
        body.append(el('tr', { class: row.changed ? 'changed' : null },
          el('th', { scope: 'row', text: setting.rowKeys[r] }),
          el('td', { text: row.value === '' ? '(empty)' : row.value }),
          el('td', { text: row.changed ? 'changed' : 'default' })));
      });
    });
    const all = listedFindings();
    const counts = findingCounts();
    parts.push(el('h2', { text: `Findings (${number(counts.total)})` }), el('p', { text: countsText(counts) }));
    if (all.length > 0) {
      const list = el('ol', { class: 'sheet-findings' });
      for (const finding of all) {
        const where = finding.line > 0 && !finding.lineInText ? `Line ${number(finding.line)}: ` : '';
        list.append(el('li', { text: `${where}${finding.text}${finding.explanation ? ` (${finding.explanation})` : ''}` }));
      }
      parts.push(list);
      if (all.length < counts.total) parts.push(el('p', { text: `The first ${number(all.length)} of ${number(counts.total)} are listed.` }));
    }
    sheet.replaceChildren(...parts);
  }

  // --- start ---------------------------------------------------------------

  function build() {
    settings = answer('sysconv_settings');
    const container = byId('settings');
    const contents = byId('contents');
    let section = null;
    let group = null;
    settings.forEach((setting, index) => {
      if (setting.group !== group) {
        group = setting.group;
        const titleId = `group-${index}`;
        section = el('section', { class: 'group', 'aria-labelledby': titleId }, el('h2', { id: titleId, tabindex: -1, text: group }));
        container.append(section);
        contents.append(el('li', {}, el('a', { href: `#${titleId}`, text: group })));
      }
      section.append(buildSetting(setting, index));
    });

    // A link to a setting focuses it; a link to a line shows it; a link to
    // a group shows the group.
    document.addEventListener('click', (event) => {
      const link = event.target.closest && event.target.closest('a[data-setting], a[data-line], #contents a, a.skip');
      if (!link) return;
      event.preventDefault();
      if (link.dataset.setting !== undefined) {
        goToSetting(Number(link.dataset.setting));
      } else if (link.dataset.line !== undefined) {
        showRaw(Number(link.dataset.line));
      } else if (link.classList.contains('skip')) {
        const first = views.find((view) => !view.box.hidden);
        (first ? focusTarget(first) : byId('settings')).focus();
      } else {
        const heading = byId(link.getAttribute('href').slice(1));
        if (heading.closest('.group').hidden) clearFilters();
        heading.focus({ preventScroll: true });
        heading.scrollIntoView({ block: 'start' });
      }
    });

    byId('open-button').addEventListener('click', () => byId('open-file').click());
    byId('compare-button').addEventListener('click', () => byId('compare-file').click());
    byId('open-file').addEventListener('change', (event) => {
      openFile(event.target.files[0]);
      event.target.value = '';
    });
    byId('compare-file').addEventListener('change', (event) => {
      compareFile(event.target.files[0]);
      event.target.value = '';
    });
    byId('compare-close').addEventListener('click', async () => {
      await act({ op: 'compareClose' });
      refresh();
      byId('compare-button').focus();
      announce('Stopped comparing.');
    });
    byId('take-all').addEventListener('click', async () => {
      const compare = state.compare;
      await act({ op: 'takeAll' });
      afterChange(`Took all ${plural(compare.rows.length, 'row')} from ${compare.name}`);
      byId('compare-close').focus();
    });
    const startDefaults = (said) => {
      call('sysconv_reset');
      opened = { messages: [], findings: [], count: 0 };
      doc = { name: null, textForm: false, names: kDefaultNames };
      startFresh('The built-in defaults, no file opened.');
      setHidden(byId('restored'), true);
      keepDocument(null);
      announce(said);
    };
    byId('defaults').addEventListener('click', () => {
      if (!mayLoseEdits('Start from the built-in defaults')) return;
      startDefaults('Back to the built-in defaults.');
    });
    byId('restored-discard').addEventListener('click', () => {
      startDefaults('The restored session is discarded; back to the built-in defaults.');
      byId('open-button').focus();
    });
    byId('save-dat').addEventListener('click', () => save('dat'));
    byId('save-text').addEventListener('click', () => save('text'));
    byId('save-canonical').addEventListener('click', () => save('canonical'));
    byId('undo').addEventListener('click', undo);
    byId('redo').addEventListener('click', redo);
    byId('search').addEventListener('input', filtersChanged);
    for (const filter of filters) byId(filter).addEventListener('change', filtersChanged);
    byId('help-toggle').addEventListener('click', () => {
      const on = byId('help-toggle').getAttribute('aria-pressed') !== 'true';
      byId('help-toggle').setAttribute('aria-pressed', String(on));
      setClass(byId('settings'), 'show-forms', on);
    });
    byId('findings-toggle').addEventListener('click', () => toggleFindings(byId('findings-toggle').getAttribute('aria-expanded') !== 'true'));
    byId('next-finding').addEventListener('click', () => moveFinding(1));
    byId('prev-finding').addEventListener('click', () => moveFinding(-1));
    byId('raw-button').addEventListener('click', () => (raw.open ? closeRaw() : showRaw(1)));
    byId('raw-close').addEventListener('click', closeRaw);
    byId('raw-view').addEventListener('scroll', () => {
      if (!raw.drawing) {
        raw.drawing = true;
        requestAnimationFrame(() => {
          raw.drawing = false;
          drawRaw();
        });
      }
    });
    byId('goto-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const line = Number.parseInt(byId('goto-line').value, 10);
      if (Number.isFinite(line)) showRaw(line);
      else announce('Type the number of a line.');
    });
    byId('line-ends').addEventListener('change', rawAfterChange);
    byId('print-button').addEventListener('click', () => {
      buildSheet();
      window.print();
    });
    window.addEventListener('beforeprint', buildSheet);

    document.addEventListener('keydown', (event) => {
      if (event.key === 'F8' && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        moveFinding(event.shiftKey ? -1 : 1);
        return;
      }
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      // Ctrl+S saves the form the file was opened in; Ctrl+O opens.
      if ((key === 's' || key === 'o') && !event.shiftKey) {
        event.preventDefault();
        if (key === 's') {
          const target = event.target;
          // A value being typed counts as typed.
          if (target instanceof HTMLInputElement && target.value !== target.defaultValue) target.dispatchEvent(new Event('change'));
          setTimeout(() => save(doc.textForm ? 'text' : 'dat'), 0);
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
      if (!unsaved()) return;
      event.preventDefault();
      event.returnValue = '';
    });

    // The bar stays above the control that has the focus, however tall it
    // wraps.
    const bar = byId('bar');
    const fitBar = () => document.documentElement.style.setProperty('scroll-padding-top', `${bar.offsetHeight + 12}px`);
    new ResizeObserver(fitBar).observe(bar);
    fitBar();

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
      openFile(files[0]);
    });

    call('sysconv_reset');
    startFresh('The built-in defaults, no file opened.');
  }

  // The session of an earlier visit, made again: its file opened, its
  // calls made, and a notice with a way to discard it.
  async function restore() {
    let files;
    let kept;
    try {
      files = await storage('files', 'readonly', (store) => store.get(keep.key));
      kept = await storage('actions', 'readonly', (store) => store.get(keep.key));
    } catch (error) {
      keep.failed = error;
      return;
    }
    if (!files) return;
    const actions = (kept && kept.actions) || [];
    if (files.blob) {
      if (!await openBlob(files.blob, files.name, true)) {
        forgetSession();
        return;
      }
    }
    keep.file = files.blob ? { name: files.name, blob: files.blob } : null;
    keep.compared = files.compared || [];
    for (const action of actions) await perform(action);
    keep.actions = actions;
    keep.stored = true;
    refresh();
    const when = kept ? new Date(kept.at).toLocaleString('en-GB') : 'an earlier visit';
    const what = files.blob ? files.name : 'the built-in defaults';
    const edits = state.edits > 0 ? ` with ${plural(state.edits, 'edit')} not saved` : '';
    const text = `Restored ${what}${edits}, as it was left on ${when}.`;
    setText(byId('restored-text'), text);
    setHidden(byId('restored'), false);
    setStatus(files.blob ? `Opened ${files.name} again, as it was left.` : 'The built-in defaults, as they were left.');
    announce(text);
  }

  try {
    // Compiled at once from the page's own bytes, the core hands back its
    // module with a promise of readiness.
    // eslint-disable-next-line no-undef
    const made = createSysconvCore();
    Promise.resolve(made.ready || made).then(async (module) => {
      core = module;
      build();
      await restore();
      document.body.classList.add('ready');
    }).catch((error) => showFailure(`The editor could not start: ${error}`));
  } catch (error) {
    showFailure(`The editor could not start: ${error}`);
  }
})();
