// What the page knows of the document, shared by its components: the
// setting rows, the core's latest state, the file as opened and its names,
// the views of the settings, and what the last save said; and the counts
// and words every component says them in.
'use strict';

sysconv.component('model', (page) => {
  const { number, plural } = page.dom;
  const kDefaultNames = { text: 'SYSTEM.INI', binary: 'SYSTEM.DAT', canonical: 'SYSTEM.canonical.INI' };

  const model = {
    kDefaultNames,
    settings: [],
    state: null,
    views: [],
    // What reading the file as opened said, and its findings.
    opened: { messages: [], findings: [], count: 0 },
    // The opened file's name (null for the built-in defaults), its form,
    // the names its files are saved under, its encoding, and its hash.
    doc: { name: null, textForm: false, names: kDefaultNames, encoding: null, hash: '' },
    savedLines: '[]',  // the edit lines when last saved or opened, as one text
    lastSave: [],  // what the last save said
  };

  model.unsaved = () => model.state !== null && JSON.stringify(model.state.editLines) !== model.savedLines;
  // The edits of the document now, as unsaved() compares them.
  model.keepSaved = () => { model.savedLines = JSON.stringify(model.state.editLines); };
  model.fileLabel = () => model.doc.name || 'the built-in defaults';

  // Every finding the panel lists, in its order, and how many there are:
  // one count for the panel, the announcements, F8 and the sheet.
  model.listedFindings = () => (model.state ? [...model.opened.messages, ...model.state.findings, ...model.lastSave] : []);
  model.findingCounts = () => {
    const own = model.opened.messages.length + (model.state ? model.state.count : model.opened.count);
    return { own, saving: model.lastSave.length, total: own + model.lastSave.length };
  };
  model.countsText = (counts) => {
    if (counts.total === 0) return 'No findings.';
    const parts = [];
    if (counts.own > 0) parts.push(`${number(counts.own)} in ${model.fileLabel()}`);
    if (counts.saving > 0) parts.push(`${number(counts.saving)} from the last save`);
    return `${plural(counts.total, 'finding')}: ${parts.join(', ')}.`;
  };
  // Each row's value, by setting, to tell what a change changed.
  model.values = () => (model.state ? model.state.settings.map((setting) => setting.rows.map((row) => row.value)) : []);

  return model;
});
