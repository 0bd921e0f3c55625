// The session kept in the browser, one for each tab and each file: the
// opened file (by its name and a hash of its content) and every change
// made since, under the tab's own identity, so that a reload makes this
// tab's edits again and no other's. Another tab's session, or one a closed
// tab left, is offered, never applied unasked, and nothing of it is
// overwritten without the technician's choice. Kept in IndexedDB; nothing
// leaves the machine.
'use strict';

sysconv.component('session', (page) => {
  const { byId, setHidden } = page.dom;
  const kTabItem = 'sysconv-editor-tab';
  const kTabLock = 'sysconv-editor-tab-';
  const kEarlierVisit = 'an earlier visit';  // the tab of a session kept by the page before sessions had tabs
  const keep = {
    tab: null,
    file: null,  // { name, blob, hash } as opened; null for the built-in defaults
    compared: [],  // { name, blob }, by the compare actions' numbers
    actions: [],
    edits: 0,  // how many the changes leave, for an offer to say
    stored: false,  // whether the file's record is in the storage
    failed: null,
    queue: Promise.resolve(),
  };

  // Holds the lock that says a tab of this identity is open, waiting
  // `wait` ms for it (a reloaded page's lock is let go as it unloads); no
  // lock within that time means another open tab has this identity (a
  // duplicated tab), which then makes one of its own.
  function hold(id, wait) {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
      const options = wait > 0 ? { signal: AbortSignal.timeout(wait) } : { ifAvailable: true };
      navigator.locks.request(kTabLock + id, options, (lock) => {
        resolve(lock !== null);
        return lock ? new Promise(() => {}) : undefined;
      }).catch(() => resolve(false));
    });
  }

  async function claimTab() {
    let id = null;
    try {
      id = sessionStorage.getItem(kTabItem);
    } catch {
      // No storage for this tab: each load is a tab of its own.
    }
    if (id && !(await hold(id, 1500))) id = null;
    if (!id) {
      id = crypto.randomUUID();
      await hold(id, 0);
      try {
        sessionStorage.setItem(kTabItem, id);
      } catch {
        // As above.
      }
    }
    keep.tab = id;
  }

  // The identities of the tabs open now.
  async function openTabs() {
    if (!navigator.locks) return new Set();
    const { held } = await navigator.locks.query();
    return new Set(held.map((lock) => lock.name).filter((name) => name.startsWith(kTabLock)).map((name) => name.slice(kTabLock.length)));
  }

  let database = null;
  function openDatabase() {
    if (!database) {
      database = new Promise((resolve, reject) => {
        if (typeof indexedDB === 'undefined') throw new Error('this browser keeps no storage for the page');
        const request = indexedDB.open('sysconv-editor', 2);
        request.onupgradeneeded = (event) => {
          const db = request.result;
          // A session's changes and compared files, and its file apart, so
          // that a change stores only the changes.
          db.createObjectStore('sessions');
          db.createObjectStore('documents');
          if (event.oldVersion === 1) moveEarlierSession(db, request.transaction);
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    }
    return database;
  }

  // The session the page kept under its path before sessions had tabs,
  // kept on to be offered.
  function moveEarlierSession(db, transaction) {
    const files = transaction.objectStore('files');
    const actions = transaction.objectStore('actions');
    files.openCursor().onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor) {
        db.deleteObjectStore('files');
        db.deleteObjectStore('actions');
        return;
      }
      const old = cursor.value;
      actions.get(cursor.key).onsuccess = (got) => {
        const kept = got.target.result || { actions: [], at: Date.now() };
        const key = [kEarlierVisit, old.name || '', ''];
        transaction.objectStore('sessions').put({ name: old.name || null, hash: '', at: kept.at, edits: null,
          actions: kept.actions, compared: old.compared || [] }, key);
        if (old.blob) transaction.objectStore('documents').put(old.blob, key);
      };
      cursor.continue();
    };
  }

  function storage(stores, mode, use) {
    return openDatabase().then((db) => new Promise((resolve, reject) => {
      const transaction = db.transaction(stores, mode);
      let result;
      Promise.resolve(use((name) => transaction.objectStore(name))).then((value) => { result = value; });
      transaction.oncomplete = () => resolve(result);
      transaction.onerror = transaction.onabort = () => reject(transaction.error);
    }));
  }
  const request = (req) => new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });

  // A step of keeping the session, after those before it; one that fails
  // (a full disk, a storage quota) is said, and the page works on.
  function step(work) {
    keep.queue = keep.queue.then(work).then(() => {
      if (keep.failed) {
        keep.failed = null;
        setHidden(byId('keep-note'), true);
      }
    }, (error) => {
      keep.failed = error;
      const note = byId('keep-note');
      note.textContent = `This session is not kept in the browser (${error && error.message ? error.message : error}); ` +
        'a reload or a crash would lose it, so save your work.';
      setHidden(note, false);
    });
    return keep.queue;
  }

  const keyOf = () => [keep.tab, keep.file ? keep.file.name : '', keep.file ? keep.file.hash : ''];
  const record = () => ({
    name: keep.file ? keep.file.name : null, hash: keep.file ? keep.file.hash : '', at: Date.now(),
    edits: keep.edits, actions: keep.actions.slice(), compared: keep.compared.slice(),
  });

  // Every session of this tab's identity gone from the storage.
  function forgetTab(store) {
    return request(store('sessions').getAllKeys()).then((keys) => {
      for (const key of keys) {
        if (key[0] !== keep.tab) continue;
        store('sessions').delete(key);
        store('documents').delete(key);
      }
    });
  }

  function keepAll() {
    const key = keyOf();
    const kept = record();
    const blob = keep.file ? keep.file.blob : null;
    keep.stored = true;
    return step(() => storage(['sessions', 'documents'], 'readwrite', async (store) => {
      await forgetTab(store);
      store('sessions').put(kept, key);
      if (blob) store('documents').put(blob, key);
    }));
  }

  // A change made, which leaves `edits` edits: kept with those before it.
  function kept(action, edits) {
    keep.actions.push(action);
    keep.edits = edits;
    if (!keep.stored) return keepAll();
    const key = keyOf();
    const kept = record();
    return step(() => storage(['sessions'], 'readwrite', (store) => { store('sessions').put(kept, key); }));
  }

  // A new document: its file, and no changes yet; the built-in defaults
  // unedited are nothing to keep.
  function keepDocument(file) {
    keep.file = file;
    keep.compared = [];
    keep.actions = [];
    keep.edits = 0;
    if (file) return keepAll();
    return forget();
  }

  // Nothing of this tab kept, as after a save, until the next change.
  function forget() {
    keep.stored = false;
    return step(() => storage(['sessions', 'documents'], 'readwrite', (store) => forgetTab(store)));
  }

  // A file to compare with: its number for the compare action.
  function compared(file) {
    keep.compared.push({ name: file.name, blob: file });
    return keep.compared.length - 1;
  }
  const comparedFile = (index) => keep.compared[index];
  function dropCompared() {
    keep.compared.pop();
  }

  // The sessions in the storage: this tab's, and the others with whether
  // their tab is open now.
  async function all() {
    const [keys, records] = await storage(['sessions'], 'readonly', (store) =>
      Promise.all([request(store('sessions').getAllKeys()), request(store('sessions').getAll())]));
    const open = await openTabs();
    const sessions = keys.map((key, i) => ({ key, record: records[i], open: open.has(key[0]) && key[0] !== keep.tab }));
    return { mine: sessions.filter((s) => s.key[0] === keep.tab), others: sessions.filter((s) => s.key[0] !== keep.tab) };
  }

  const fileOf = (key) => storage(['documents'], 'readonly', (store) => request(store('documents').get(key)));

  // A session made again on this page: this tab's own goes on as it is
  // stored; another's becomes this tab's, its file, compared files and
  // changes stored under this tab, and the one it came from is let go
  // where its own tab is closed.
  function adopt(session, file, from) {
    keep.file = file;
    keep.compared = (session.record.compared || []).slice();
    keep.actions = (session.record.actions || []).slice();
    keep.edits = page.model.state.edits;
    if (!from) {
      keep.stored = true;
      return keep.queue;
    }
    keep.stored = false;
    const done = keepAll();
    if (!from.open) discard(from.key);
    return done;
  }

  function discard(key) {
    return step(() => storage(['sessions', 'documents'], 'readwrite', (store) => {
      store('sessions').delete(key);
      store('documents').delete(key);
    }));
  }

  return { claimTab, keepDocument, kept, forget, compared, comparedFile, dropCompared, all, fileOf, adopt, discard,
    kEarlierVisit };
});
