// The page's components, one file each, assembled into the one script of
// sysconv.html in the order web/CMakeLists.txt lists them: each file names
// its component and makes it of the page, the object every component is
// reached through, so that one calls another by its name once all are made.
'use strict';

const sysconv = (() => {
  const made = [];
  const page = {};
  return {
    page,
    // Adds the component `name`, which `make(page)` returns.
    component(name, make) {
      made.push([name, make]);
    },
    // Makes every component in turn, then starts the page.
    start() {
      for (const [name, make] of made) page[name] = make(page);
      page.editor.start();
    },
  };
})();
