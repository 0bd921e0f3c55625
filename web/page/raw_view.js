// The text as it will be saved: numbered as the reader numbers its lines,
// each finding's line marked, "Go to line", drawn a screenful at a time
// from the lines the core sends, so that a file of a million lines shows
// as fast as one of a hundred. The line gone to keeps the focus, however
// the view scrolls and redraws.
'use strict';

sysconv.component('rawView', (page) => {
  const { byId, el, setText, setHidden, number, plural, announce } = page.dom;
  const { model } = page;
  const kLineHeight = 20;
  const raw = { open: false, lines: 0, current: 0, focusLine: 0, marked: new Map(), stale: true, drawn: 0, latest: null, timer: null,
    info: null };

  function markedLines() {
    const marked = new Map();
    const add = (finding) => {
      if (finding.line <= 0) return;
      if (!marked.has(finding.line)) marked.set(finding.line, []);
      if (!marked.get(finding.line).includes(finding.text)) marked.get(finding.line).push(finding.text);
    };
    model.listedFindings().forEach(add);
    if (model.state) for (const setting of model.state.settings) setting.ownFindings.forEach(add);
    return marked;
  }

  // The text anew from the core: how many lines, and what they hold.
  async function refresh() {
    raw.stale = false;
    raw.info = JSON.parse(await page.core.call('lines', {}, 'Reading the text as it will be saved'));
    raw.lines = raw.info.lines;
    raw.marked = markedLines();
    const { doc } = model;
    setText(byId('raw-name'), doc.textForm ? doc.names.text
      : `${doc.names.text} (${doc.name ? `the text of ${doc.name}` : 'the built-in defaults'})`);
    const facts = [plural(raw.lines, 'line')];
    if (raw.info.encoding) facts.push(raw.info.encoding);
    facts.push(`${raw.info.lineEnds === 'crlf' ? 'CR LF' : 'LF'} line ends`);
    facts.push(`${plural(raw.marked.size, 'line')} with findings`);
    setText(byId('raw-info'), facts.join(', '));
    await draw();
  }

  // The lines in view, and a few around them, drawn by the latest call;
  // the line shown by "Go to line" or F8, or the line that had the focus,
  // has the focus once they are drawn.
  function draw() {
    const drawing = ++raw.drawn;
    raw.latest = drawLines(drawing);
    return raw.latest;
  }
  async function drawLines(drawing) {
    const view = byId('raw-view');
    const count = raw.lines;
    byId('raw-space').style.height = `${count * kLineHeight}px`;
    const first = Math.max(1, Math.floor(view.scrollTop / kLineHeight) - 10);
    const last = Math.min(count, first + Math.ceil(view.clientHeight / kLineHeight) + 20);
    const { lines } = JSON.parse(await page.core.call('linesAt', { first, count: Math.max(0, last - first + 1) }, 'Reading lines'));
    // A later call draws what is in view then.
    if (drawing !== raw.drawn) return raw.latest;
    if (!raw.open) return undefined;
    const box = byId('raw-lines');
    const focused = raw.focusLine || (box.contains(document.activeElement) ? Number(document.activeElement.dataset.line) : 0);
    box.style.top = `${(first - 1) * kLineHeight}px`;
    const rows = lines.map((line, i) => {
      const n = first + i;
      const found = raw.marked.get(n);
      const text = line.more ? `${line.text} … (${number(line.more)} more bytes)` : line.text;
      const row = el('div', { class: `raw-line${found ? ' found' : ''}${n === raw.current ? ' current' : ''}`, 'data-line': n,
        id: n === raw.current ? 'raw-current' : null, tabindex: n === raw.current ? -1 : null },
      el('span', { class: 'no', text: String(n) }),
      el('span', { class: 'flag', text: found ? '!' : '' }),
      el('span', { class: 't', text }),
      found ? el('span', { class: 'visually-hidden', text: ` Finding: ${found.join(' ')}` }) : null);
      if (found) row.title = found.join('\n');
      return row;
    });
    box.replaceChildren(...rows);
    if (focused) {
      const again = box.querySelector(`[data-line="${focused}"]`);
      if (again) {
        again.focus({ preventScroll: true });
        raw.focusLine = 0;
      }
    }
    return undefined;
  }

  // After an edit: the text anew, once the form has painted.
  function afterChange() {
    raw.stale = true;
    if (!raw.open) return;
    clearTimeout(raw.timer);
    raw.timer = setTimeout(refresh, 0);
  }

  // Shows the text, at line `line` with the focus on it and said (with
  // `said` in place of the line's own words, where given).
  async function show(line, said) {
    const section = byId('raw');
    if (!raw.open) {
      raw.open = true;
      setHidden(section, false);
      byId('raw-button').setAttribute('aria-expanded', 'true');
    }
    if (raw.stale) await refresh();
    if (line === undefined) {
      section.scrollIntoView({ block: 'start' });
      return;
    }
    const n = Math.min(Math.max(1, line), Math.max(raw.lines, 1));
    raw.current = n;
    raw.focusLine = n;
    const view = byId('raw-view');
    section.scrollIntoView({ block: 'start' });
    view.scrollTop = Math.max(0, (n - 1) * kLineHeight - view.clientHeight / 3);
    await draw();
    const target = byId('raw-current');
    const found = raw.marked.get(n);
    const text = target ? target.querySelector('.t').textContent : '';
    announce(said || `Line ${number(n)} of ${number(raw.lines)}: ${text}${found ? `. Finding: ${found.join(' ')}` : ''}`);
  }

  function close() {
    raw.open = false;
    raw.stale = true;
    raw.lines = 0;
    byId('raw-lines').replaceChildren();
    page.core.call('linesDone');
    setHidden(byId('raw'), true);
    byId('raw-button').setAttribute('aria-expanded', 'false');
    byId('raw-button').focus();
  }

  function build() {
    byId('raw-button').addEventListener('click', () => (raw.open ? close() : show()));
    byId('raw-close').addEventListener('click', close);
    byId('raw-view').addEventListener('scroll', () => {
      if (raw.scrolling) return;
      raw.scrolling = true;
      requestAnimationFrame(() => {
        raw.scrolling = false;
        draw();
      });
    });
    byId('goto-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const line = Number.parseInt(byId('goto-line').value, 10);
      if (Number.isFinite(line)) show(line);
      else announce('Type the number of a line.');
    });
  }

  return { show, close, afterChange, build };
});
