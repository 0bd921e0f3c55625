// The converter's core, run in a worker so that the page's own thread only
// paints: each call is a message the worker answers in the order the calls
// were made, and a call that takes a while shows what it is doing and how
// far it has come.
'use strict';

sysconv.component('core', (page) => {
  const { byId, setHidden, setText } = page.dom;
  // A call still waiting after this long shows its progress, so that work
  // of a second or more is always seen.
  const kShowAfter = 400;
  let worker = null;
  let started = null;
  let next = 1;
  const waiting = new Map();  // by call: { resolve, reject, what, at }
  let held = 0;  // work of the page's own that makes calls one after another

  function busyChanged() {
    const oldest = waiting.values().next().value;
    const box = byId('busy');
    if (!oldest && held === 0) {
      clearTimeout(busyChanged.timer);
      busyChanged.timer = null;
      setHidden(box, true);
      // Not busy once what the last answer set off has had its turn: it may
      // make the next call.
      setTimeout(() => {
        if (waiting.size === 0 && held === 0) document.body.removeAttribute('aria-busy');
      }, 0);
      return;
    }
    document.body.setAttribute('aria-busy', 'true');
    if (!oldest) return;
    setText(byId('busy-text'), `${oldest.what}…`);
    if (box.hidden && !busyChanged.timer) {
      busyChanged.timer = setTimeout(() => {
        busyChanged.timer = null;
        if (waiting.size > 0) setHidden(box, false);
      }, kShowAfter);
    }
  }

  function progressed(id, done, total) {
    const call = waiting.get(id);
    if (!call) return;
    const bar = byId('busy-progress');
    if (total > 0) {
      bar.max = total;
      bar.value = Math.min(done, total);
      const part = Math.floor((done / total) * 100);
      setText(byId('busy-text'), `${call.what}: ${part} %`);
    }
  }

  function received(event) {
    const message = event.data;
    if (message.progress !== undefined) {
      progressed(message.progress, message.done, message.total);
      return;
    }
    if (message.ready !== undefined) {
      if (message.ready) started.resolve();
      else started.reject(new Error(message.error));
      return;
    }
    const call = waiting.get(message.id);
    if (!call) return;
    waiting.delete(message.id);
    const bar = byId('busy-progress');
    bar.removeAttribute('value');
    busyChanged();
    if (message.error !== undefined) call.reject(new Error(message.error));
    else call.resolve(message.result);
  }

  // Starts the worker from the core's source, inlined in the page, and
  // resolves once the core answers.
  function start() {
    started = {};
    const ready = new Promise((resolve, reject) => { started.resolve = resolve; started.reject = reject; });
    const url = URL.createObjectURL(new Blob([byId('core-source').textContent], { type: 'text/javascript' }));
    worker = new Worker(url);
    worker.onmessage = received;
    worker.onerror = (event) => {
      event.preventDefault();
      started.reject(new Error(event.message || 'the worker stopped'));
      for (const call of waiting.values()) call.reject(new Error(event.message || 'the worker stopped'));
      waiting.clear();
      busyChanged();
    };
    return ready.finally(() => URL.revokeObjectURL(url));
  }

  // Makes call `op` of the worker with `args`; `what` names it for its
  // progress.
  function call(op, args, what) {
    const id = next++;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject, what: what || 'Working' });
      busyChanged();
      worker.postMessage({ id, op, args: args || {} });
    });
  }

  // The page is busy until `work` (a promise) ends, whatever calls it
  // makes meanwhile.
  async function during(work) {
    ++held;
    busyChanged();
    try {
      return await work;
    } finally {
      --held;
      busyChanged();
    }
  }

  return { start, call, during };
});
