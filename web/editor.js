// The settings editor's page: it shows what the core answers and sends it
// what the user types, as typed. Every value is read, checked and written
// by the converter's own core (editor_core.cpp), which also keeps the
// edits, their undo and redo and the compared file; nothing here knows a
// rule of the text form.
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
  let opened = { messages: [], findings: [], count: 0 };  // the file as opened
  let fileName = null;
  let savedLines = '';  // the edit lines when last saved or opened
  let lastSave = [];  // what the last save reported

  const call = (name, returns, types, args) => core.ccall(name, returns, types || [], args || []);
  const answer = (name, types, args) => JSON.parse(call(name, 'string', types, args));
  const editLines = () => call('sysconv_edit_lines', 'string');
  const unsaved = () => editLines() !== savedLines;
  const plural = (count, one, many) => `${count.toLocaleString('en')} ${count === 1 ? one : many || one + 's'}`;

  function bytesOf(size) {
    const at = call('sysconv_bytes', 'number');
    return core.HEAPU8.slice(at, at + size);
  }

  // A file's bytes copied into the core's memory piece by piece, so that
  // a large file is never held twice, for the length of `use`.
  const kPiece = 4 * 1024 * 1024;
  async function withFile(file, use) {
    const at = core._malloc(Math.max(file.size, 1));
    if (!at) throw new Error('not enough memory');
    try {
      for (let from = 0; from < file.size; from += kPiece) {
        const piece = new Uint8Array(await file.slice(from, from + kPiece).arrayBuffer());
        core.HEAPU8.set(piece, at + from);
      }
      // A frame, so that the status shows before a large file is read.
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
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
    const describedBy = `${id}-description ${id}-default ${id}-notes`;
    const box = el('div', { class: 'setting', id: `setting-${key}`, tabindex: -1 });
    const marks = el('span', { class: 'marks' });
    const differs = el('span', { class: 'mark differs', hidden: true, text: 'not the default' });
    const edited = el('span', { class: 'mark edited', hidden: true, text: 'edited' });
    const found = el('a', { class: 'mark found', hidden: true, href: '#findings' });
    const unlike = el('span', { class: 'mark unlike', hidden: true, text: 'unlike the compared file' });
    marks.append(differs, edited, found, unlike);
    const heading = el('h3', { class: 'key', id: `${id}-key` }, key, marks);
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
        heading,
        el('p', { class: 'description', id: `${id}-description`, text: setting.description }),
        el('details', { class: 'form' }, el('summary', { text: 'How a value is read' }), el('p', { text: setting.valueForm }))),
      el('div', { class: 'value' }, controls, defaults, editedInfo, notes),
    );
    revert.addEventListener('click', () => {
      call('sysconv_revert', null, ['number'], [index]);
      afterChange(`Reverted ${key}`);
    });

    const view = { box, notes, setting, typing: [], refused: null, update: null, searchText: '' };
    view.searchText = `${setting.rowKeys.join(' ')} ${setting.description}`.toLowerCase();
    const set = (row, column, value) => {
      const result = answer('sysconv_set', ['number', 'number', 'number', 'string'], [index, row, column, value]);
      view.typing = [];
      view.refused = result.taken ? null
        : `A cell holds one number: '${value}' is not taken, since it would move the entries after it. ${setting.rowKeys[row]} keeps its value.`;
      afterChange(null, index);
    };
    // While a value is typed, what the check finds of it, without setting it.
    let typing = null;
    const watch = (input, row, column) => input.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => {
        const result = answer('sysconv_check', ['number', 'number', 'number', 'string'], [index, row, column, input.value]);
        view.typing = result.findings;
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

  // Beside a setting: what was refused, what the check finds of the value
  // being typed, and the findings of its edit lines.
  function showNotes(view) {
    const index = views.indexOf(view);
    const texts = [];
    if (view.refused) texts.push(view.refused);
    for (const finding of view.typing) texts.push(`While typing: ${finding.text}`);
    for (const finding of (state && state.editFindings) || []) {
      if (finding.setting === index) texts.push(finding.text);
    }
    if (texts.join('\n') === view.shownNotes) return;
    view.shownNotes = texts.join('\n');
    view.notes.replaceChildren(...texts.map((text) => el('li', { text })));
  }

  // --- the findings panel --------------------------------------------------

  function findingItem(finding) {
    const where = finding.line > 0 ? `Line ${finding.line.toLocaleString('en')}: ` : '';
    const text = `${where}${finding.text}`;
    const item = el('li');
    if (finding.setting >= 0) {
      item.append(el('a', { href: `#setting-${settings[finding.setting].key}`, 'data-setting': finding.setting, text }));
    } else {
      item.append(text);
    }
    if (finding.explanation) item.append(el('span', { class: 'explanation', lang: 'en', text: ` (${finding.explanation})` }));
    // The German text is the program's own, as it prints it.
    if (finding.explanation) item.firstChild.setAttribute('lang', 'de');
    return item;
  }

  function findingList(title, findings, more) {
    if (findings.length === 0) return null;
    const list = el('ul', { class: 'finding-list' });
    list.append(...findings.map(findingItem));
    return el('div', { class: 'findings-part' }, el('h3', { text: title }), list, more || null);
  }

  // The file's findings as opened: shown once per file, however many.
  function showOpenedFindings() {
    const listed = opened.messages.length + opened.findings.length;
    const total = opened.messages.length + opened.count;
    const more = total > listed
      ? el('p', { class: 'more', text: `The first ${listed.toLocaleString('en')} of ${total.toLocaleString('en')} are listed; sysconv --check ${fileName || 'FILE'} prints them all.` })
      : null;
    byId('findings-opened').replaceChildren(...[
      findingList(fileName ? `${fileName} as opened` : 'The file as opened', [...opened.messages, ...opened.findings], more),
    ].filter(Boolean));
  }

  // The findings of the edits and the completion pass, after each edit.
  function showCurrentFindings() {
    const key = JSON.stringify([state.editFindings, state.warnings, lastSave]);
    if (key !== showCurrentFindings.shown) {
      showCurrentFindings.shown = key;
      byId('findings-now').replaceChildren(...[
        findingList('Your edits', state.editFindings),
        findingList('Completing the settings, as every conversion does', state.warnings),
        findingList('The last save', lastSave),
      ].filter(Boolean));
    }
    const total = opened.messages.length + opened.count + state.editFindings.length + state.warnings.length + lastSave.length;
    setText(byId('findings-count'), `(${total.toLocaleString('en')})`);
    if (total === 0 && !byId('findings-opened').firstChild) {
      byId('findings-opened').replaceChildren(el('p', { class: 'quiet-text', text: 'Nothing to report.' }));
    } else if (total > 0 && byId('findings-opened').querySelector('.quiet-text')) {
      byId('findings-opened').replaceChildren();
    }
  }

  // A link to a setting: show it, whatever the filters hide, and focus it.
  function goToSetting(index) {
    const view = views[index];
    if (view.box.hidden) clearFilters();
    const target = focusTarget(view);
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: 'center' });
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
    if (compare.rows.length === 0) {
      byId('compare-body').replaceChildren(el('p', { text: `Every setting is as in ${compare.name}.` }));
      return;
    }
    const table = el('table', { class: 'compare' },
      el('caption', { text: `${plural(compare.rows.length, 'row')} unlike ${compare.name}` }),
      el('thead', {}, el('tr', {},
        el('th', { scope: 'col', text: 'Setting' }),
        el('th', { scope: 'col', text: 'Here' }),
        el('th', { scope: 'col', text: compare.name }),
        el('th', { scope: 'col', text: 'Action' }))));
    const body = el('tbody');
    for (const row of compare.rows) {
      const take = el('button', { type: 'button', class: 'quiet small', text: `Take ${row.key}` });
      take.addEventListener('click', () => {
        call('sysconv_take', null, ['number', 'number'], [row.setting, row.row]);
        afterChange(`Took ${row.key} from ${compare.name}`, row.setting);
      });
      const link = el('a', { href: `#setting-${settings[row.setting].key}`, 'data-setting': row.setting, text: row.key });
      body.append(el('tr', {},
        el('th', { scope: 'row' }, link),
        el('td', { class: 'line', text: row.mine || '(no line)' }),
        el('td', { class: 'line', text: row.theirs || '(no line)' }),
        el('td', {}, take)));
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
    setText(byId('shown-count'), all ? `All ${views.length} settings are shown.`
      : `${shown} of ${views.length} settings are shown.`);
  }

  // --- state ---------------------------------------------------------------

  function showEditCount() {
    const count = state.edits;
    const dirty = unsaved();
    setText(byId('edit-count'), count === 0 ? (dirty ? 'No edits, not saved' : 'No edits')
      : `${plural(count, 'edit')}${dirty ? ', not saved' : ', saved'}`);
    byId('undo').disabled = state.undo === 0;
    byId('redo').disabled = state.redo === 0;
  }

  function refresh() {
    state = answer('sysconv_state');
    views.forEach((view, index) => view.update(state.settings[index]));
    views.forEach(showNotes);
    showCurrentFindings();
    showCompare();
    showEditCount();
    applyFilters();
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
      const found = state.editFindings.filter((finding) => finding.setting === index).map((finding) => finding.text);
      if (found.length > 0) said.push(found.join('. '));
    }
    announce(`${said.join('. ')}.`);
  }

  function undo() {
    if (call('sysconv_undo', 'number')) afterChange('Undone');
  }

  function redo() {
    if (call('sysconv_redo', 'number')) afterChange('Redone');
  }

  // Whether the edits may be lost for `action`: asked only while some are
  // not saved.
  function mayLoseEdits(action) {
    if (!state || !unsaved()) return true;
    // eslint-disable-next-line no-alert
    const lost = state.edits > 0 ? `${plural(state.edits, 'edit')} not saved` : 'Changes since the last save';
    return window.confirm(`${lost} will be lost. ${action} all the same?`);
  }

  function startFresh(status) {
    savedLines = editLines();
    lastSave = [];
    for (const view of views) {
      view.typing = [];
      view.refused = null;
    }
    byId('file-status').textContent = status;
    showOpenedFindings();
    refresh();
  }

  let dropNote = '';  // what a drop of several files left unopened

  function openBytes(name, at, size) {
    const result = answer('sysconv_open', ['string', 'number', 'number'], [name, at, size]);
    opened = { messages: result.messages, findings: result.findings, count: result.count };
    if (!result.accepted) {
      fileName = name;
      byId('file-status').textContent = `${name} was not opened: it is not a SYSTEM.DAT. The settings below are as they were.`;
      showOpenedFindings();
      refresh();
      announce(`${name} was not opened. ${result.messages.map((message) => message.text).join(' ')}`);
      return;
    }
    fileName = name;
    const kind = result.textForm ? 'a text form' : 'a SYSTEM.DAT';
    startFresh(`Opened ${name}, read as ${kind}.${dropNote}`);
    const total = result.messages.length + result.count;
    announce(`Opened ${name}. ${total === 0 ? 'No findings' : plural(total, 'finding')}.${dropNote}`);
    dropNote = '';
  }

  function compareBytes(name, at, size) {
    const result = answer('sysconv_compare', ['string', 'number', 'number'], [name, at, size]);
    if (!result.accepted) {
      const said = `${name} was not opened to compare: it is not a SYSTEM.DAT.`;
      byId('compare-status').textContent = said;
      announce(`${said} ${result.messages.map((message) => message.text).join(' ')}`);
      return;
    }
    byId('compare-status').textContent = '';
    refresh();
    byId('compare').scrollIntoView({ block: 'start' });
    announce(`Compared with ${name}: ${plural(state.compare.rows.length, 'row')} unlike it.`);
  }

  function readFile(file, use, status = true) {
    if (!file) return;
    if (status) byId('file-status').textContent = `Reading ${file.name}…`;
    withFile(file, (at, size) => use(file.name, at, size)).catch(
      (error) => showFailure(`${file.name} could not be read: ${error.message || error}.`));
  }

  function openFile(file) {
    if (!file || !mayLoseEdits(`Open ${file.name}`)) return;
    readFile(file, openBytes);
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

  function save(kind) {
    const result = kind === 'dat'
      ? answer('sysconv_container')
      : answer('sysconv_text_form', ['number'], [byId('line-ends').value === 'crlf' ? 1 : 0]);
    lastSave = result.messages;
    const name = kind === 'dat' ? 'SYSTEM.DAT' : 'SYSTEM.INI';
    download(bytesOf(result.size), name, kind === 'dat' ? 'application/octet-stream' : 'text/plain');
    savedLines = editLines();
    showCurrentFindings();
    showEditCount();
    announce(`Saved ${name}, ${plural(result.size, 'byte')}.${lastSave.length > 0 ? ' ' + lastSave.map((m) => m.text).join(' ') : ''}`);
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

    // A link to a setting focuses it; a link to a group shows it.
    document.addEventListener('click', (event) => {
      const link = event.target.closest && event.target.closest('a[data-setting], .mark.found, #contents a');
      if (!link) return;
      event.preventDefault();
      if (link.dataset.setting !== undefined) {
        goToSetting(Number(link.dataset.setting));
      } else if (link.classList.contains('found')) {
        const index = views.findIndex((view) => view.box.contains(link));
        const first = byId('findings').querySelector(`a[data-setting="${index}"]`);
        (first || byId('findings-title')).scrollIntoView({ block: 'center' });
        if (first) first.focus();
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
      readFile(event.target.files[0], compareBytes, false);
      event.target.value = '';
    });
    byId('compare-close').addEventListener('click', () => {
      call('sysconv_compare_close');
      refresh();
      byId('compare-button').focus();
      announce('Stopped comparing.');
    });
    byId('defaults').addEventListener('click', () => {
      if (!mayLoseEdits('Start from the built-in defaults')) return;
      call('sysconv_reset');
      opened = { messages: [], findings: [], count: 0 };
      fileName = null;
      startFresh('The built-in defaults, no file opened.');
      announce('Back to the built-in defaults.');
    });
    byId('save-dat').addEventListener('click', () => save('dat'));
    byId('save-text').addEventListener('click', () => save('text'));
    byId('undo').addEventListener('click', undo);
    byId('redo').addEventListener('click', redo);
    byId('search').addEventListener('input', applyFilters);
    for (const filter of filters) byId(filter).addEventListener('change', applyFilters);

    // Ctrl+Z and Ctrl+Y undo and redo the edits, except in a field whose
    // text is being typed, where they are the field's own.
    document.addEventListener('keydown', (event) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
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
    document.body.classList.add('ready');
  }

  try {
    // Compiled at once from the page's own bytes, the core hands back its
    // module with a promise of readiness.
    // eslint-disable-next-line no-undef
    const made = createSysconvCore();
    Promise.resolve(made.ready || made).then((module) => {
      core = module;
      build();
    }, (error) => showFailure(`The editor could not start: ${error}`));
  } catch (error) {
    showFailure(`The editor could not start: ${error}`);
  }
})();
