// Builds sysconv.html: the page with its style and script inlined, the
// emscripten module (WebAssembly inside) ahead of the editor's script, and
// a Content-Security-Policy that allows exactly these two by their hashes.
// node assemble.js page.html editor.css editor.js core.js sysconv.html
'use strict';
const fs = require('fs');
const crypto = require('crypto');

const [pagePath, stylePath, editorPath, corePath, outPath] = process.argv.slice(2);
if (!outPath) {
  console.error('usage: node assemble.js page.html editor.css editor.js core.js sysconv.html');
  process.exit(2);
}
const read = (path) => fs.readFileSync(path, 'utf8');
const style = read(stylePath);
const script = read(corePath) + '\n' + read(editorPath);

// The parts are inlined as they are: a closing tag inside one would end it.
for (const [name, text, tag] of [[stylePath, style, '</style'], [corePath, script, '</script']]) {
  if (text.toLowerCase().includes(tag)) {
    console.error(`${name} holds "${tag}", which would end the inlined element`);
    process.exit(1);
  }
}
const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";
// Nothing may be fetched or sent: no connections, frames, forms, images,
// fonts or workers; the script and style run by hash, and the script may
// compile its WebAssembly.
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  "connect-src 'none'",
  "img-src 'none'",
  "font-src 'none'",
  "media-src 'none'",
  "object-src 'none'",
  "frame-src 'none'",
  "worker-src 'none'",
  "manifest-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

let page = read(pagePath);
const fill = (marker, text) => {
  if (!page.includes(marker)) {
    console.error(`${pagePath} lacks ${marker}`);
    process.exit(1);
  }
  // A function, so that "$" in the text is taken as it stands.
  page = page.replace(marker, () => text);
};
fill('@POLICY@', policy);
fill('/*@STYLE@*/', style);
fill('/*@SCRIPT@*/', script);
fs.writeFileSync(outPath, page);
