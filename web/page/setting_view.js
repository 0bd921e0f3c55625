// One setting on the page: its key, marks, description, default and help,
// its control (a field, a choice, a check box or a table of cells), what
// was refused or found beside it, and each table row's and cell's own
// findings in their descriptions. Every value is sent as typed; the core
// decides what it means.
'use strict';

sysconv.component('settingView', (page) => {
  const { el, setText, setHidden, setClass, show, plural } = page.dom;
  const { model } = page;
  const kWholeRow = -1;  // a column that names no entry of a list
  const kOtherNumber = 'other';  // the choice of a number without a name

  function textInput(setting, id, label) {
    // Text as typed: the core decides what it means. A keyboard of digits
    // where no entry is below 0.
    return el('input', {
      type: 'text', id, inputmode: setting.control !== 'text' && setting.min >= 0 ? 'numeric' : null,
      'aria-label': label, autocomplete: 'off', spellcheck: 'false', class: setting.control === 'text' ? 'wide' : 'narrow',
    });
  }

  // The help of a setting: what --set takes, with its examples.
  function helpText(setting) {
    const { rule, taken, refused } = setting.help;
    const examples = [];
    if (taken.length > 0) examples.push(`For example ${taken.join(' or ')}`);
    if (refused.length > 0) examples.push(`not ${refused.join(' or ')}`);
    return `What it takes: ${rule}${examples.length > 0 ? ` ${examples.join('; ')}.` : ''}`;
  }

  function defaultText(setting) {
    const same = setting.defaults.every((value) => value === setting.defaults[0]);
    if (setting.rows === 1) return `Default: ${setting.defaults[0]}`;
    if (same) return `Default: ${setting.defaults[0]} in each row`;
    return `Default: ${setting.defaults.map((value, row) => `${setting.rowKeys[row]}=${value}`).join('; ')}`;
  }

  // A setting's first control that can take the focus, or the setting.
  function focusTarget(view) {
    const controls = view.box.querySelectorAll('.value input, .value select, .value button');
    return [...controls].find((control) => !control.disabled && control.getClientRects().length > 0) || view.box;
  }

  function build(setting, index) {
    const id = `setting-${index}`;
    const key = setting.key;
    // A control is described by its setting's description, default, help
    // and what is found of it.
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
    const defaults = el('p', { class: 'default', id: `${id}-default`, text: defaultText(setting) });
    const asOpened = el('p', { class: 'as-opened' });
    const revert = el('button', { type: 'button', class: 'quiet small', text: `Revert ${key}` });
    const editedInfo = el('div', { class: 'edited-info', hidden: true }, asOpened, revert);
    // Not a live region: an edit's outcome is said once, by the page's own.
    const notes = el('ul', { class: 'notes', id: `${id}-notes` });
    box.append(
      el('div', { class: 'about' },
        el('div', { class: 'head' }, heading, marks),
        el('p', { class: 'description', id: `${id}-description`, text: setting.description }),
        el('p', { class: 'form', id: `${id}-form`, text: helpText(setting) })),
      el('div', { class: 'value' }, controls, defaults, editedInfo, notes),
    );
    revert.addEventListener('click', () => page.editor.change({ op: 'revert', index }, { what: `Reverted ${key}` }));

    const view = { box, notes, setting, index, typing: [], refused: null, ended: null, update: null, rowNotes: null,
      searchText: `${setting.rowKeys.join(' ')} ${setting.description}`.toLowerCase() };
    const set = (row, column, value) => page.editor.change({ op: 'set', index, row, column, value }, {
      index,
      cell: column === kWholeRow ? null : { row, column },
      onResult: (result) => {
        view.notesChanged = true;
        view.typing = [];
        view.ended = null;
        view.refused = result.taken ? null
          : result.reason ? `Not taken: ${result.reason}. ${setting.rowKeys[row]} keeps its value.`
            : `A cell holds one number: '${value}' is not taken, since it would move the entries after it. ${setting.rowKeys[row]} keeps its value.`;
        if (result.listEnds !== undefined) {
          const noun = setting.entryNoun || 'entry';
          const many = noun === 'entry' ? 'entries' : `${noun}s`;
          view.ended = result.listEnds === 0 ? `The list is now empty: no ${many}.`
            : `The list now ends after entry ${result.listEnds}: ${plural(result.listEnds, noun, many)}.`;
        }
      },
    });
    // While a value is typed, what --set would say of it, without setting it.
    let typing = null;
    const watch = (input, row, column) => input.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(async () => {
        const typed = input.value;
        const result = JSON.parse(await page.core.call('check', { index, row, column, value: typed }, 'Checking the value'));
        if (input.value !== typed) return;
        view.typing = result.reason ? [{ text: result.reason }] : [];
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
      const unlikeRows = model.state.compare ? model.state.compare.rows.filter((row) => row.setting === index) : [];
      setHidden(unlike, unlikeRows.length === 0);
      setClass(box, 'differs', !differs.hidden);
      setClass(box, 'edited', !edited.hidden);
      setClass(box, 'has-findings', !found.hidden);
      view.edited = !edited.hidden;
      view.changed = !differs.hidden;
      view.found = !found.hidden;
      view.unlike = !unlike.hidden;
    };

    if (setting.control === 'list') buildTable(view, controls, watch, commit, mark);
    else if (setting.control === 'flag') {
      const check = el('input', { type: 'checkbox', id: `${id}-control`, 'aria-describedby': `${id}-limit ${describedBy}` });
      const limit = el('span', { class: 'limit', id: `${id}-limit` });
      controls.append(check, el('label', { for: `${id}-control`, text: `${key} = 1` }), limit);
      check.addEventListener('change', () => set(0, kWholeRow, check.checked ? '1' : '0'));
      view.update = (current) => {
        const value = current.rows[0].value;
        check.checked = value !== '0';
        // A SYSTEM.DAT from elsewhere may store another number.
        check.indeterminate = value !== '0' && value !== '1';
        setText(limit, check.indeterminate ? `Stored: ${value}.` : '');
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
        if (!named && !typed && ![...select.options].some((option) => option.value === value)) {
          select.append(el('option', { value, text: value }));
        }
        if (!(document.activeElement === otherInput && select.value === kOtherNumber)) {
          select.value = named || !typed ? value : kOtherNumber;
        }
        if (otherInput) {
          show(otherInput, value);
          setHidden(otherInput, named && document.activeElement !== otherInput);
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
    model.views.push(view);
    return box;
  }

  // A list's table: a row a key, a cell an entry, each cell described by
  // the findings of its row and its own.
  function buildTable(view, controls, watch, commit, mark) {
    const { setting } = view;
    const id = `setting-${view.index}`;
    const table = el('table', { class: 'entries', 'aria-describedby': `${id}-description ${id}-default ${id}-form` });
    table.append(el('caption', { text: `${setting.key}, one entry per cell` }));
    const head = el('tr', {}, el('td', {}));
    for (let c = 0; c < setting.entries; ++c) head.append(el('th', { scope: 'col', text: String(c + 1) }));
    table.append(el('thead', {}, head));
    const body = el('tbody');
    const cells = [];
    const rows = [];
    // Each row's findings, and a cell's own, for their descriptions.
    const said = el('div', { class: 'visually-hidden' });
    view.rowNotes = [];
    view.cellNotes = new Map();
    for (let r = 0; r < setting.rows; ++r) {
      const rowKey = setting.rowKeys[r];
      const tr = el('tr', {}, el('th', { scope: 'row', text: rowKey }));
      const rowNote = el('span', { id: `${id}-${r}-notes` });
      said.append(rowNote);
      view.rowNotes.push(rowNote);
      cells.push([]);
      for (let c = 0; c < setting.entries; ++c) {
        const input = textInput(setting, `${id}-${r}-${c}`, `${rowKey} entry ${c + 1}`);
        input.dataset.cell = `${r + 1}.${c + 1}`;
        input.setAttribute('aria-describedby', `${id}-${r}-notes`);
        watch(input, r, c);
        commit(input, r, c);
        cells[r].push(input);
        tr.append(el('td', {}, input));
      }
      rows.push(tr);
      body.append(tr);
    }
    table.append(body);
    controls.append(el('div', { class: 'scroll' }, table), said);
    view.cells = cells;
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
  }

  // The findings of a table's row and of its cells, in their descriptions.
  function showCellNotes(view, own) {
    if (!view.rowNotes) return;
    const rowOf = (finding) => (finding.row !== undefined ? finding.row : view.setting.rows === 1 ? 0 : -1);
    view.rowNotes.forEach((note, r) => {
      setText(note, own.filter((finding) => rowOf(finding) === r && finding.entry === undefined).map((f) => f.text).join(' '));
    });
    const wanted = new Map();
    for (const finding of own) {
      if (finding.entry === undefined || rowOf(finding) < 0) continue;
      const key = `${rowOf(finding)}-${finding.entry}`;
      wanted.set(key, [...(wanted.get(key) || []), finding.text]);
    }
    for (const [key, note] of view.cellNotes) {
      if (wanted.has(key)) continue;
      note.remove();
      view.cellNotes.delete(key);
      const [r, c] = key.split('-').map(Number);
      view.cells[r][c].setAttribute('aria-describedby', view.rowNotes[r].id);
    }
    for (const [key, texts] of wanted) {
      const [r, c] = key.split('-').map(Number);
      const cell = view.cells[r] && view.cells[r][c];
      if (!cell) continue;
      let note = view.cellNotes.get(key);
      if (!note) {
        note = el('span', { id: `${cell.id}-notes` });
        view.rowNotes[r].parentNode.append(note);
        view.cellNotes.set(key, note);
        cell.setAttribute('aria-describedby', `${note.id} ${view.rowNotes[r].id}`);
      }
      setText(note, texts.join(' '));
    }
  }

  // Beside a setting: what was refused, where a cell ended its list, what
  // stands against the value being typed, and the first of its findings in
  // the document as it will be saved.
  function showNotes(view) {
    const items = [];
    if (view.refused) items.push({ text: view.refused });
    if (view.ended) items.push({ text: view.ended });
    for (const finding of view.typing) items.push({ text: `While typing: ${finding.text}` });
    const current = model.state && model.state.settings[view.index];
    const own = current ? current.ownFindings : [];
    items.push(...own);
    showCellNotes(view, own);
    const more = current ? current.findings - own.length : 0;
    const key = JSON.stringify([items, more]);
    if (key === view.shownNotes) return;
    view.shownNotes = key;
    const list = items.map((item) => (item.id ? page.findings.item(item, false) : el('li', { text: item.text })));
    if (more > 0) list.push(el('li', { class: 'more-findings', text: `and ${plural(more, 'more finding')} in ${model.fileLabel()}` }));
    view.notes.replaceChildren(...list);
  }

  return { build, showNotes, focusTarget };
});
