// A second file to compare with: read as a conversion reads it, its rows
// unlike the document's listed as the core's differences() finds them, and
// each taken by a click, or all at once as one edit.
'use strict';

sysconv.component('compare', (page) => {
  const { byId, el, setText, setHidden, plural, announce } = page.dom;
  const { model } = page;

  let shown = null;
  function show() {
    const section = byId('compare');
    const compare = model.state.compare;
    setHidden(section, !compare);
    setHidden(byId('only-differs-label'), !compare);
    if (!compare) {
      byId('only-differs').checked = false;
      shown = null;
      return;
    }
    setText(byId('compare-name'), compare.name);
    const key = JSON.stringify(compare);
    if (key === shown) return;
    shown = key;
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
      take.addEventListener('click', () => page.editor.change({ op: 'take', index: row.setting, row: row.row },
        { index: row.setting, what: `Took ${row.key} from ${compare.name}` }));
      const link = el('a', { href: `#setting-${model.settings[row.setting].key}`, 'data-setting': row.setting, text: row.key });
      body.append(el('tr', { role: 'row' },
        el('th', { scope: 'row', role: 'rowheader' }, link),
        el('td', { class: 'line', role: 'cell', 'data-label': 'Here', text: row.mine || '(no line)' }),
        el('td', { class: 'line', role: 'cell', 'data-label': compare.name, text: row.theirs || '(no line)' }),
        el('td', { role: 'cell' }, take)));
    }
    table.append(body);
    byId('compare-body').replaceChildren(el('div', { class: 'scroll' }, table));
  }

  async function open(file) {
    if (!file) return;
    let answer;
    try {
      answer = await page.editor.act({ op: 'compare', file: page.session.compared(file) }, `Reading ${file.name}`);
    } catch (error) {
      page.session.dropCompared();
      setText(byId('compare-status'), `${file.name} could not be read: ${error.message || error}.`);
      return;
    }
    const result = answer.result;
    if (!result.accepted) {
      page.session.dropCompared();
      const said = `${file.name} was not opened to compare: it is not a SYSTEM.DAT.`;
      setText(byId('compare-status'), said);
      announce(`${said} ${result.messages.map((message) => message.text).join(' ')}`);
      return;
    }
    setText(byId('compare-status'), '');
    page.editor.paint(answer.state);
    byId('compare').scrollIntoView({ block: 'start' });
    announce(`Compared with ${file.name}: ${plural(model.state.compare.rows.length, 'row')} unlike it.`);
  }

  function build() {
    byId('compare-button').addEventListener('click', () => byId('compare-file').click());
    byId('compare-file').addEventListener('change', (event) => {
      open(event.target.files[0]);
      event.target.value = '';
    });
    byId('compare-close').addEventListener('click', async () => {
      await page.editor.change({ op: 'compareClose' }, { quiet: true });
      byId('compare-button').focus();
      announce('Stopped comparing.');
    });
    byId('take-all').addEventListener('click', async () => {
      const compare = model.state.compare;
      await page.editor.change({ op: 'takeAll' }, { what: `Took all ${plural(compare.rows.length, 'row')} from ${compare.name}` });
      byId('compare-close').focus();
    });
  }

  return { show, open, build };
});
