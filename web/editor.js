// The settings editor's page: it shows what the core answers and sends it
// what the user types. Every value is read, checked and written by the
// converter's own core (editor_core.cpp); nothing here knows a rule of the
// text form.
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
    for (const child of children) if (child) node.append(child);
    return node;
  }

  function showFailure(text) {
    byId('file-status').textContent = text;
    document.body.classList.add('failed');
  }

  let core = null;
  let settings = [];
  let state = null;
  let openedValues = [];  // the rows' values as the file was opened, to mark edits
  let fileNotes = [];     // findings of the opened file, by setting
  const editNotes = new Map();  // setting index -> what its last edit reported
  const typingNotes = new Map();  // setting index -> findings of the value being typed
  const kWholeRow = -1;  // a column that names no entry of a list
  const views = [];

  const call = (name, returns, types, args) => core.ccall(name, returns, types || [], args || []);
  // Messages come from the core as values; the page shows their text.
  const textsOf = (messages) => messages.map((message) => message.text);
  const answer = (name, types, args) => JSON.parse(call(name, 'string', types, args));

  function bytesOf(size) {
    const at = call('sysconv_bytes', 'number');
    return core.HEAPU8.slice(at, at + size);
  }

  function refresh() {
    state = answer('sysconv_state');
    views.forEach((view, index) => view.update(state.settings[index]));
    showFileNotes();
  }

  function valuesOf(current) {
    return current.settings.map((setting) => setting.rows.map((row) => row.value));
  }

  // --- one setting ---------------------------------------------------------

  function numberInput(setting, id, label) {
    return el('input', {
      type: 'number', id, step: 1, min: setting.min, max: setting.max, inputmode: 'numeric',
      'aria-label': label, autocomplete: 'off',
    });
  }

  function buildSetting(setting, index) {
    const id = `setting-${index}`;
    const key = setting.key;
    const describedBy = `${id}-description ${id}-form ${id}-default ${id}-notes`;
    const box = el('div', { class: 'setting', id: `setting-${key}` });
    const heading = el('h3', { class: 'key', id: `${id}-key` }, setting.key);
    const marks = el('span', { class: 'marks' });
    const differs = el('span', { class: 'mark differs', hidden: true, text: 'not the default' });
    const edited = el('span', { class: 'mark edited', hidden: true, text: 'edited' });
    marks.append(differs, edited);
    heading.append(marks);
    const controls = el('div', { class: 'controls' });
    const defaults = el('p', { class: 'default', id: `${id}-default` });
    const sameInEachRow = setting.defaults.every((value) => value === setting.defaults[0]);
    defaults.textContent = setting.rows === 1
      ? `Default: ${setting.defaults[0]}`
      : sameInEachRow
        ? `Default: ${setting.defaults[0]} in each row`
        : `Default: ${setting.defaults.map((value, row) => `${setting.rowKeys[row]}=${value}`).join('; ')}`;
    // Not a live region: an edit's outcome is said once, by the page's own.
    const notes = el('ul', { class: 'notes', id: `${id}-notes` });
    box.append(
      el('div', { class: 'about' },
        heading,
        el('p', { class: 'description', id: `${id}-description`, text: setting.description })),
      el('div', { class: 'value' },
        controls,
        defaults,
        el('p', { class: 'form', id: `${id}-form`, text: setting.valueForm }),
        notes),
    );

    const view = { box, notes, update: null };
    const after = (result) => {
      clearTimeout(typing);
      typingNotes.delete(index);
      editNotes.set(index, result);
      refresh();
      const said = noteTexts(index);
      announce(`${key}: ${said.length > 0 ? said.join('. ') : 'set to ' + state.settings[index].rows.map((r) => r.value).join('; ')}`);
    };
    const set = (row, value) => after(answer('sysconv_set', ['number', 'number', 'number', 'string'], [index, row, kWholeRow, value]));
    // While a value is typed, what the check finds of it, without setting it.
    let typing = null;
    const watch = (input, row, column) => input.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => {
        const found = answer('sysconv_check', ['number', 'number', 'number', 'string'], [index, row, column, input.value]);
        typingNotes.set(index, found.findings);
        showNotes(index);
      }, 150);
    });

    const mark = (current) => {
      differs.hidden = !current.rows.some((row) => row.changed);
      edited.hidden = current.rows.every((row, r) => row.value === openedValues[index][r]);
      box.classList.toggle('differs', !differs.hidden);
      box.classList.toggle('edited', !edited.hidden);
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
          const input = numberInput(setting, `${id}-${r}-${c}`, `${rowKey} entry ${c + 1}`);
          input.dataset.cell = `${r + 1}.${c + 1}`;
          watch(input, r, c);
          input.addEventListener('change', () => {
            const text = input.value.trim();
            // An empty cell is no entry: a line would move the entries after it.
            if (text === '') {
              editNotes.set(index, { messages: [{ text: `An empty cell is not taken: ${rowKey} entry ${c + 1} keeps its value.` }] });
              refresh();
              return;
            }
            after(answer('sysconv_set', ['number', 'number', 'number', 'string'], [index, r, c, text]));
          });
          cells[r].push(input);
          tr.append(el('td', {}, input));
        }
        rows.push(tr);
        body.append(tr);
      }
      table.append(body);
      controls.append(el('div', { class: 'scroll', tabindex: -1 }, table));
      view.update = (current) => {
        current.rows.forEach((row, r) => {
          row.entries.forEach((entry, c) => {
            const cell = cells[r][c];
            cell.value = String(entry);
            // Past a zero-ended list's end: kept in SYSTEM.DAT, not in the text form.
            const past = c >= row.length;
            cell.classList.toggle('past-end', past);
            cell.setAttribute('aria-label', `${setting.rowKeys[r]} entry ${c + 1}${past ? ', after the end of the list' : ''}`);
          });
          rows[r].classList.toggle('differs', row.changed);
        });
        mark(current);
      };
    } else if (setting.choices.length > 0) {
      const select = el('select', { id: `${id}-control`, 'aria-describedby': describedBy });
      for (const choice of setting.choices) select.append(el('option', { value: choice, text: choice }));
      controls.append(el('label', { for: `${id}-control`, text: `${key} value` }), select);
      select.addEventListener('change', () => set(0, select.value));
      view.update = (current) => {
        const value = current.rows[0].value;
        if (![...select.options].some((option) => option.value === value)) {
          select.append(el('option', { value, text: value }));
        }
        select.value = value;
        mark(current);
      };
    } else if (setting.control === 'flag') {
      const box2 = el('input', { type: 'checkbox', id: `${id}-control`, 'aria-describedby': `${id}-limit ${describedBy}` });
      const limit = el('span', { class: 'limit', id: `${id}-limit` });
      controls.append(box2, el('label', { for: `${id}-control`, text: `${key} = 1` }), limit);
      box2.addEventListener('change', () => set(0, box2.checked ? '1' : '0'));
      view.update = (current) => {
        const value = current.rows[0].value;
        box2.checked = value !== '0';
        box2.indeterminate = value !== '0' && value !== '1';
        const other = value === '1' ? '0' : '1';
        const can = current.settable.includes(other);
        box2.disabled = !can;
        limit.textContent = can
          ? ''
          : `Stored: ${value}. A line of the text form cannot make it ${other}, so neither can this page.`;
        mark(current);
      };
    } else {
      const text = setting.control === 'text';
      const input = text
        ? el('input', { type: 'text', id: `${id}-control`, spellcheck: 'false', autocomplete: 'off' })
        : numberInput(setting, `${id}-control`, null);
      input.removeAttribute('aria-label');
      input.setAttribute('aria-describedby', describedBy);
      controls.append(el('label', { for: `${id}-control`, text: `${key} value` }), input);
      watch(input, 0, kWholeRow);
      input.addEventListener('change', () => set(0, input.value));
      view.update = (current) => {
        input.value = current.rows[0].value;
        mark(current);
      };
    }
    views.push(view);
    return box;
  }

  // What to show beside a setting: its last edit's messages and findings,
  // else the opened file's findings, and the findings of the record now.
  function noteTexts(index) {
    const texts = [];
    for (const finding of typingNotes.get(index) || []) texts.push(`While typing: ${finding.text}`);
    const edit = editNotes.get(index);
    if (edit) {
      for (const message of edit.messages || []) texts.push(message.text);
      for (const finding of edit.findings || []) texts.push(finding.text);
    } else {
      for (const finding of fileNotes) {
        if (finding.setting === index) texts.push(`Line ${finding.line}: ${finding.text}`);
      }
    }
    for (const finding of (state && state.findings) || []) {
      if (finding.setting === index) texts.push(finding.text);
    }
    return texts;
  }

  // --- the file as a whole -------------------------------------------------

  let openMessages = [];
  let openWarnings = [];  // the completion pass's warnings among them
  let writeMessages = [];

  // `texts` less one of each of `less`.
  function without(texts, less) {
    const left = [...less];
    return texts.filter((text) => {
      const at = left.indexOf(text);
      if (at < 0) return true;
      left.splice(at, 1);
      return false;
    });
  }

  function list(title, texts, className) {
    if (texts.length === 0) return null;
    const section = el('div', { class: `messages ${className}` }, el('h3', { text: title }));
    const ul = el('ul');
    for (const text of texts) ul.append(el('li', { text }));
    section.append(ul);
    return section;
  }

  function showNotes(index) {
    const view = views[index];
    const texts = noteTexts(index);
    if (texts.join('\n') === [...view.notes.children].map((item) => item.textContent).join('\n')) return;
    view.notes.replaceChildren(...texts.map((text) => el('li', { text })));
    view.box.classList.toggle('noted', texts.length > 0);
  }

  function showFileNotes() {
    views.forEach((_, index) => showNotes(index));
    // The completion pass's warnings are shown once, as they stand now; a
    // whole-file finding that repeats a message is not shown again.
    const warnings = textsOf((state && state.warnings) || []);
    const printed = without(openMessages, openWarnings);
    const repeated = new Set([...warnings, ...openWarnings, ...printed]);
    const whole = fileNotes.filter((finding) => finding.setting < 0 && !repeated.has(finding.text))
      .map((finding) => (finding.line > 0 ? `Line ${finding.line}: ${finding.text}` : finding.text));
    byId('file-messages').replaceChildren(...[
      list('Messages of the conversion, when the file was opened', printed, 'conversion'),
      list('Findings about the whole file', whole, 'findings'),
      list('Warnings of the completion pass', warnings, 'warnings'),
      list('Messages of the last save', writeMessages, 'saving'),
    ].filter(Boolean));
  }

  function announce(text) {
    const region = byId('announce');
    region.textContent = '';
    setTimeout(() => { region.textContent = text; }, 50);
  }

  function startFresh(status) {
    state = answer('sysconv_state');
    openedValues = valuesOf(state);
    editNotes.clear();
    typingNotes.clear();
    writeMessages = [];
    byId('file-status').textContent = status;
    refresh();
  }

  function openBytes(name, bytes) {
    const at = core._malloc(Math.max(bytes.length, 1));
    core.HEAPU8.set(bytes, at);
    let result;
    try {
      result = answer('sysconv_open', ['string', 'number', 'number'], [name, at, bytes.length]);
    } finally {
      core._free(at);
    }
    openMessages = textsOf(result.messages);
    if (!result.accepted) {
      byId('file-status').textContent = `${name} was not opened: it is not a SYSTEM.DAT. The settings below are unchanged.`;
      writeMessages = [];
      refresh();
      announce(`${name} was not opened. ${openMessages.join(' ')}`);
      return;
    }
    fileNotes = result.findings || [];
    const kind = result.textForm ? 'a text form' : 'a SYSTEM.DAT';
    startFresh(`Opened ${name}, read as ${kind}.`);
    openWarnings = result.textForm ? textsOf(state.warnings) : [];
    showFileNotes();
    announce(`Opened ${name}. ${result.messages.length} messages.`);
  }

  function openFile(file) {
    if (!file) return;
    file.arrayBuffer().then(
      (buffer) => openBytes(file.name, new Uint8Array(buffer)),
      () => showFailure(`${file.name} could not be read.`),
    );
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
    writeMessages = textsOf(result.messages);
    const name = kind === 'dat' ? 'SYSTEM.DAT' : 'SYSTEM.INI';
    download(bytesOf(result.size), name, kind === 'dat' ? 'application/octet-stream' : 'text/plain');
    showFileNotes();
    announce(`Saved ${name}, ${result.size} bytes.`);
  }

  // --- start ---------------------------------------------------------------

  function build() {
    settings = answer('sysconv_settings');
    const container = byId('settings');
    let section = null;
    let group = null;
    settings.forEach((setting, index) => {
      if (setting.group !== group) {
        group = setting.group;
        const titleId = `group-${index}`;
        section = el('section', { class: 'group', 'aria-labelledby': titleId }, el('h2', { id: titleId, text: group }));
        container.append(section);
      }
      section.append(buildSetting(setting, index));
    });

    byId('open-file').addEventListener('change', (event) => {
      openFile(event.target.files[0]);
      event.target.value = '';
    });
    byId('defaults').addEventListener('click', () => {
      call('sysconv_reset');
      openMessages = [];
      openWarnings = [];
      fileNotes = [];
      startFresh('The built-in defaults, no file opened.');
      announce('Back to the built-in defaults.');
    });
    byId('save-dat').addEventListener('click', () => save('dat'));
    byId('save-text').addEventListener('click', () => save('text'));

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
      openFile(event.dataTransfer && event.dataTransfer.files[0]);
    });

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
