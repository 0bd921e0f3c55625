// Finding a setting: a search over keys and descriptions and the filters
// of settings edited, not at their default, with findings or unlike the
// compared file; groups left empty are hidden, and what is shown is said.
'use strict';

sysconv.component('filters', (page) => {
  const { byId, setText, plural, announce } = page.dom;
  const { model } = page;
  const names = ['only-edited', 'only-changed', 'only-findings', 'only-differs'];

  function clear() {
    byId('search').value = '';
    for (const name of names) byId(name).checked = false;
    apply();
  }

  function apply() {
    const words = byId('search').value.toLowerCase().split(/\s+/).filter(Boolean);
    const want = Object.fromEntries(names.map((name) => [name, byId(name).checked]));
    let shown = 0;
    for (const view of model.views) {
      const show = words.every((word) => view.searchText.includes(word)) &&
        (!want['only-edited'] || view.edited) && (!want['only-changed'] || view.changed) &&
        (!want['only-findings'] || view.found) && (!want['only-differs'] || view.unlike);
      if (view.box.hidden === show) view.box.hidden = !show;
      if (show) ++shown;
    }
    for (const group of document.querySelectorAll('#settings .group')) {
      const empty = !group.querySelector('.setting:not([hidden])');
      if (group.hidden !== empty) group.hidden = empty;
    }
    const count = model.views.length;
    setText(byId('shown-count'), shown === count ? `All ${count} settings are shown.` : `${shown} of ${count} settings are shown.`);
    return shown;
  }

  // What a search or a filter leaves, said once the typing pauses.
  let timer = null;
  function changed() {
    const shown = apply();
    clearTimeout(timer);
    timer = setTimeout(() => {
      const typed = byId('search').value.trim();
      announce(shown === 0 ? `No setting matches${typed ? ` "${typed}"` : ''}.`
        : `${plural(shown, 'setting')} shown${typed ? ` for "${typed}"` : ''}.`);
    }, 400);
  }

  function build() {
    byId('search').addEventListener('input', changed);
    for (const name of names) byId(name).addEventListener('change', changed);
  }

  return { clear, apply, build };
});
