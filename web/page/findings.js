// The findings panel: one line of counts, the list a click away, each
// finding numbered once and linked to its setting and its line; F8 and
// Shift+F8 go from one to the next.
'use strict';

sysconv.component('findings', (page) => {
  const { byId, el, setText, number, announce } = page.dom;
  const { model } = page;

  // A finding as the page says it, numbered once: "Line N: " unless its
  // text names its line. With `toSetting`, its text links to its setting;
  // its line links to the line in the text as it will be saved.
  function item(finding, toSetting) {
    const li = el('li');
    if (finding.line > 0 && !finding.lineInText) {
      li.append(el('a', { href: '#raw', 'data-line': finding.line, text: `Line ${number(finding.line)}` }), ': ');
    }
    const toLine = finding.line > 0 && finding.lineInText;
    const text = toSetting && finding.setting >= 0
      ? el('a', { href: `#setting-${model.settings[finding.setting].key}`, 'data-setting': finding.setting, text: finding.text })
      : toLine ? el('a', { href: '#raw', 'data-line': finding.line, text: finding.text }) : el('span', { text: finding.text });
    li.append(text);
    if (toLine && text.dataset.line === undefined) {
      li.append(' ', el('a', { href: '#raw', 'data-line': finding.line, class: 'to-line', text: '(show the line)' }));
    }
    if (finding.explanation) {
      // The German text is the program's own, as it prints it.
      text.setAttribute('lang', 'de');
      li.append(el('span', { class: 'explanation', lang: 'en', text: ` (${finding.explanation})` }));
    }
    return li;
  }

  function list(title, findings, more) {
    if (findings.length === 0) return null;
    const ul = el('ul', { class: 'finding-list' });
    ul.append(...findings.map((finding) => item(finding, true)));
    return el('div', { class: 'findings-part' }, el('h3', { text: title }), ul, more || null);
  }

  // The document's findings as it will be saved, with what opening it
  // said: the first of them, however many.
  let shownOpened = null;
  function showOpened() {
    const { opened, state, doc } = model;
    const listed = opened.messages.length + state.findings.length;
    const own = opened.messages.length + state.count;
    const more = own > listed
      ? el('p', { class: 'more', text: `Listed are the first ${number(listed)} of the ${number(own)} findings of ${model.fileLabel()}; ` +
          `sysconv --check ${doc.name || 'FILE'} prints them all.` })
      : null;
    const key = JSON.stringify([opened.messages, state.findings, own]);
    if (key === shownOpened) return;
    shownOpened = key;
    byId('findings-opened').replaceChildren(...[list(doc.name || 'The built-in defaults', [...opened.messages, ...state.findings], more)]
      .filter(Boolean));
  }

  // The document's findings, and the last save's, after each change.
  let shownSave = null;
  function show() {
    showOpened();
    const key = JSON.stringify(model.lastSave);
    if (key !== shownSave) {
      shownSave = key;
      byId('findings-now').replaceChildren(...[list('The last save', model.lastSave)].filter(Boolean));
    }
    const counts = model.findingCounts();
    setText(byId('findings-count'), `(${number(counts.total)})`);
    setText(byId('findings-summary'), model.countsText(counts));
    const none = counts.total === 0;
    for (const id of ['prev-finding', 'next-finding', 'findings-toggle']) byId(id).disabled = none;
    if (none && byId('findings-toggle').getAttribute('aria-expanded') === 'true') toggle(false);
  }

  function toggle(open) {
    const button = byId('findings-toggle');
    button.setAttribute('aria-expanded', String(open));
    button.textContent = open ? 'Hide the list' : 'Show the list';
    byId('findings-list').hidden = !open;
  }

  // F8 and Shift+F8: the next or previous finding, at its setting, or at
  // its line where it names no setting, or in the list.
  let at = -1;
  async function move(step) {
    const all = model.listedFindings();
    if (all.length === 0) {
      announce('No findings.');
      return;
    }
    at = ((at + step) % all.length + all.length) % all.length;
    const finding = all[at];
    const counts = model.findingCounts();
    const where = finding.line > 0 && !finding.lineInText ? `Line ${number(finding.line)}: ` : '';
    const of = all.length === counts.total ? number(counts.total) : `${number(all.length)} listed (${number(counts.total)} in all)`;
    const said = `Finding ${number(at + 1)} of ${of}: ${where}${finding.text}`;
    if (finding.setting >= 0) goToSetting(finding.setting);
    else if (finding.line > 0) {
      await page.rawView.show(finding.line, said);
      return;
    } else {
      toggle(true);
      const li = byId('findings-list').querySelectorAll('li')[at];
      if (li) {
        li.tabIndex = -1;
        li.focus();
      }
    }
    announce(said);
  }

  // A link to a setting: show it, whatever the filters hide, and focus it.
  function goToSetting(index) {
    const view = model.views[index];
    if (view.box.hidden) page.filters.clear();
    const target = page.settingView.focusTarget(view);
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: 'center' });
  }

  // A new document: the list closed, F8 from the start.
  function reset() {
    at = -1;
    toggle(false);
  }

  function build() {
    byId('findings-toggle').addEventListener('click', () => toggle(byId('findings-toggle').getAttribute('aria-expanded') !== 'true'));
    byId('next-finding').addEventListener('click', () => move(1));
    byId('prev-finding').addEventListener('click', () => move(-1));
  }

  return { item, show, toggle, move, goToSetting, reset, build };
});
