// The editor's worker: the converter's core, compiled to WebAssembly and
// put in front of this script in the same source, and the calls the page
// makes of it, made one after another in the order they come. Answers
// carry the core's JSON as it wrote it, for the page to read, and the
// document's state read; saved files go back as blobs.
'use strict';

let core = null;
let current = 0;  // the call being made, whose progress the core tells

const call = (name, returns, types, args) => core.ccall(name, returns, types || [], args || []);
const text = (name, types, args) => call(name, 'string', types, args);

// The document's state, read here, each setting's stamped with a version
// that changes only when its state does, so that the page redraws only the
// settings an edit changed.
const sent = [];
let versions = 0;
function state() {
  const now = JSON.parse(text('sysconv_state'));
  now.settings.forEach((setting, i) => {
    const key = JSON.stringify(setting);
    if (!sent[i] || sent[i].key !== key) sent[i] = { key, version: ++versions };
    setting.version = sent[i].version;
  });
  return now;
}

// A file's bytes copied piece by piece into the core's memory at `at()`,
// found anew for each piece since the memory may grow, so that a large
// file is never held twice: the next piece is read while one is copied,
// and no more than those two are held beside the core's copy.
const kPiece = 16 * 1024 * 1024;
async function copyIn(blob, at) {
  const read = (from) => blob.slice(from, from + kPiece).arrayBuffer();
  let next = read(0);
  for (let from = 0; from < blob.size; from += kPiece) {
    const piece = new Uint8Array(await next);
    if (from + kPiece < blob.size) next = read(from + kPiece);
    core.HEAPU8.set(piece, at() + from);
  }
}

// The file's content as a short hash, which names its session.
async function hashOf(at, size) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', core.HEAPU8.subarray(at, at + size)));
  return [...digest.slice(0, 12)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

const progress = (done, total) => postMessage({ progress: current, done, total });

// A change of the document, as the page keeps it for its session: the
// core's answer ('false' where there was nothing to change).
let compared = [];  // the files compared with, by the session's numbers
async function perform(action) {
  switch (action.op) {
    case 'set':
      return text('sysconv_set', ['number', 'number', 'number', 'string'], [action.index, action.row, action.column, action.value]);
    case 'revert': return text('sysconv_revert', ['number'], [action.index]);
    case 'take': return text('sysconv_take', ['number', 'number'], [action.index, action.row]);
    case 'takeAll': return text('sysconv_take_all');
    case 'undo': return String(call('sysconv_undo', 'number') === 1);
    case 'redo': return String(call('sysconv_redo', 'number') === 1);
    case 'compareClose':
      call('sysconv_compare_close');
      return 'true';
    case 'compare': {
      const file = compared[action.file];
      const at = core._malloc(Math.max(file.blob.size, 1));
      if (!at) throw new Error('not enough memory');
      try {
        await copyIn(file.blob, () => at);
        return text('sysconv_compare', ['string', 'number', 'number'], [file.name, at, file.blob.size]);
      } finally {
        core._free(at);
      }
    }
    default: return 'false';
  }
}

const saves = { dat: 'sysconv_container', text: 'sysconv_saved_text', canonical: 'sysconv_text_form' };

const calls = {
  start() {
    // Made before any call that comes after this one; a warming that
    // fails stops no call.
    queue = queue.then(() => call('sysconv_warm')).catch(() => {});
    call('sysconv_reset');
    return { settings: text('sysconv_settings'), state: state() };
  },
  async open({ name, blob }) {
    const at = call('sysconv_open_buffer', 'number', ['string', 'number'], [name, blob.size]);
    await copyIn(blob, () => at);
    // Hashed while the core reads the file: the digest takes its copy of
    // the bytes as it is asked.
    const hashing = hashOf(at, blob.size);
    const check = text('sysconv_open_check');
    return { check, hash: await hashing };
  },
  commit() {
    compared = [];
    return { opened: text('sysconv_open_commit'), state: state() };
  },
  drop() {
    call('sysconv_open_drop');
  },
  reset() {
    compared = [];
    call('sysconv_reset');
    call('sysconv_compare_close');
    return { state: state() };
  },
  check({ index, row, column, value }) {
    return text('sysconv_check', ['number', 'number', 'number', 'string'], [index, row, column, value]);
  },
  async act({ action, file }) {
    if (file) compared[action.file] = file;
    const result = await perform(action);
    return { result, state: state() };
  },
  // The session of an earlier visit made again: its files compared with
  // and every change, each told as it is made.
  async replay({ actions, files }) {
    compared = files;
    for (let i = 0; i < actions.length; ++i) {
      progress(i, actions.length);
      await perform(actions[i]);
    }
    return { state: state() };
  },
  lineEnds({ crlf }) {
    call('sysconv_use_line_ends', null, ['number'], [crlf ? 1 : 0]);
    return { state: state() };
  },
  save({ kind, type }) {
    const result = text(saves[kind]);
    const { size } = JSON.parse(result);
    const at = call('sysconv_bytes', 'number');
    const blob = new Blob([core.HEAPU8.subarray(at, at + size)], { type });
    call('sysconv_bytes_done');
    return { result, blob };
  },
  lines() {
    return text('sysconv_saved_lines');
  },
  linesAt({ first, count }) {
    return text('sysconv_lines', ['number', 'number'], [first, count]);
  },
  linesDone() {
    call('sysconv_saved_lines_done');
  },
};

let queue = null;
self.onmessage = (event) => {
  const { id, op, args } = event.data;
  queue = queue.then(async () => {
    current = id;
    try {
      postMessage({ id, result: await calls[op](args) });
    } catch (error) {
      postMessage({ id, error: String((error && error.message) || error) });
    }
  });
};

// eslint-disable-next-line no-undef
queue = Promise.resolve(createSysconvCore()).then((module) => {
  core = module;
  core.onProgress = progress;
  postMessage({ ready: true });
}, (error) => {
  postMessage({ ready: false, error: String(error) });
  throw error;
});
