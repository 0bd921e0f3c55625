// What every component builds its part of the page with: elements made in
// one call, text, visibility and classes set only where they change, so
// that a change redraws only what it changed, counts in words, and the
// one live region.
'use strict';

sysconv.component('dom', () => {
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

  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }
  function setHidden(node, hidden) {
    if (node.hidden !== hidden) node.hidden = hidden;
  }
  function setClass(node, name, on) {
    if (node.classList.contains(name) !== on) node.classList.toggle(name, on);
  }

  // Shows `value` in a field as what the page last set there, so that
  // typing since is told apart from it; a field being typed in keeps what
  // is typed.
  function show(input, value) {
    const typing = document.activeElement === input && input.value !== input.defaultValue;
    if (input.defaultValue !== value) input.defaultValue = value;
    if (!typing && input.value !== value) input.value = value;
  }

  // Said once by the one live region: emptied first, so that the same
  // words twice are said twice.
  function announce(text) {
    const region = byId('announce');
    region.textContent = '';
    setTimeout(() => { region.textContent = text; }, 50);
  }

  const number = (count) => count.toLocaleString('en');
  const plural = (count, one, many) => `${number(count)} ${count === 1 ? one : many || one + 's'}`;

  return { byId, el, setText, setHidden, setClass, show, announce, number, plural };
});
