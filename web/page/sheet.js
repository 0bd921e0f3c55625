// The printed settings sheet: the file's name and the date, every setting
// with its value, those not at their default marked in words, and the
// findings, built as it is printed; each page after the first names the
// file, and every page its number.
'use strict';

sysconv.component('sheet', (page) => {
  const { byId, el, number } = page.dom;
  const { model } = page;

  // A text as a CSS string: its quotes and backslashes escaped, control
  // characters as blanks.
  const cssString = (text) => `"${text.replace(/[\\"]/g, '\\$&').replace(/[\u0000-\u001f\u007f]/g, ' ')}"`;

  // The running head and foot of the printed pages, made for this file.
  let pageRules = [];
  function setPageRules(title) {
    const sheet = document.styleSheets[0];
    for (const rule of pageRules) {
      const at = [...sheet.cssRules].indexOf(rule);
      if (at >= 0) sheet.deleteRule(at);
    }
    pageRules = [];
    for (const text of [
      `@page { @top-left { content: ${cssString(title)}; font: 8pt system-ui, sans-serif; } ` +
        '@bottom-right { content: "Page " counter(page) " of " counter(pages); font: 8pt system-ui, sans-serif; } }',
      '@page :first { @top-left { content: none; } }',
    ]) {
      try {
        pageRules.push(sheet.cssRules[sheet.insertRule(text, sheet.cssRules.length)]);
      } catch {
        // A browser without page margin boxes prints without them.
      }
    }
  }

  function make() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}`;
    const title = `Settings of ${model.doc.name || 'the built-in defaults'}`;
    setPageRules(`${title}, printed ${date}`);
    const parts = [
      el('h1', { text: title }),
      el('p', { class: 'sheet-about', text: `Printed ${date} by the sysconv settings editor. ${byId('edit-count').textContent}. ` +
        'Rows marked "changed" are not at the built-in default.' }),
    ];
    let body = null;
    let group = null;
    model.settings.forEach((setting, index) => {
      if (setting.group !== group) {
        group = setting.group;
        body = el('tbody');
        parts.push(el('table', { class: 'sheet-table' }, el('caption', { text: group }),
          el('thead', {}, el('tr', {}, el('th', { scope: 'col', text: 'Setting' }), el('th', { scope: 'col', text: 'Value' }),
            el('th', { scope: 'col', text: 'Default?' }))), body));
      }
      model.state.settings[index].rows.forEach((row, r) => {
        body.append(el('tr', { class: row.changed ? 'changed' : null },
          el('th', { scope: 'row', text: setting.rowKeys[r] }),
          el('td', { text: row.value === '' ? '(empty)' : row.value }),
          el('td', { text: row.changed ? 'changed' : 'default' })));
      });
    });
    const all = model.listedFindings();
    const counts = model.findingCounts();
    parts.push(el('h2', { text: `Findings (${number(counts.total)})` }), el('p', { text: model.countsText(counts) }));
    if (all.length > 0) {
      const list = el('ol', { class: 'sheet-findings' });
      for (const finding of all) {
        const where = finding.line > 0 && !finding.lineInText ? `Line ${number(finding.line)}: ` : '';
        list.append(el('li', { text: `${where}${finding.text}${finding.explanation ? ` (${finding.explanation})` : ''}` }));
      }
      parts.push(list);
      if (all.length < counts.total) parts.push(el('p', { text: `The first ${number(all.length)} of ${number(counts.total)} are listed.` }));
    }
    byId('sheet').replaceChildren(...parts);
  }

  function build() {
    byId('print-button').addEventListener('click', () => {
      make();
      window.print();
    });
    window.addEventListener('beforeprint', make);
  }

  return { make, build };
});
