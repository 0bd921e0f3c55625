// Builds sysconv.html: the page with its style and script inlined, the
// script made of the page's components in the order given, and the
// worker's source (the emscripten module, WebAssembly inside, ahead of the
// worker's script) inlined as text that the page starts its worker from;
// a Content-Security-Policy allows exactly the script and style by their
// hashes and a worker from the page's own blob. The scripts and style lose
// their comments and indentation on the way, which keeps the page's weight
// as it was before they grew.
// node assemble.js page.html editor.css core.js worker.js sysconv.html component.js...
// (NODE_PATH must find acorn, which Debian's emscripten brings.)
'use strict';
const fs = require('fs');
const crypto = require('crypto');

const [pagePath, stylePath, corePath, workerPath, outPath, ...componentPaths] = process.argv.slice(2);
if (componentPaths.length === 0) {
  console.error('usage: node assemble.js page.html editor.css core.js worker.js sysconv.html component.js...');
  process.exit(2);
}
const read = (path) => fs.readFileSync(path, 'utf8');

// The script's tokens as they stand, with a line end where the source had
// one between two (so that no statement runs into the next) and a blank
// where two words or two plus or minus signs would otherwise join.
function compactScript(source) {
  const acorn = require('acorn');
  let out = '';
  let end = null;
  for (const token of acorn.tokenizer(source, { ecmaVersion: 'latest' })) {
    const text = source.slice(token.start, token.end);
    if (end !== null && token.start > end) {
      if (/[\n\r\u2028\u2029]/.test(source.slice(end, token.start))) out += '\n';
      else if ((/[\w$]$/.test(out) && /^[\w$]/.test(text)) || (/[+-]$/.test(out) && text[0] === out[out.length - 1])) out += ' ';
    }
    out += text;
    end = token.end;
  }
  return out;
}

// The style without comments or indentation; its strings hold no "/*".
const compactStyle = (source) => source.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\s*\n\s*/g, '\n').trim();

const style = compactStyle(read(stylePath));
// The components in order, then the start of the page.
const script = componentPaths.map((path) => compactScript(read(path))).join('\n') + '\nsysconv.start();';
const worker = read(corePath) + '\n' + compactScript(read(workerPath));

// The parts are inlined as they are: a closing tag inside one would end it.
for (const [name, text, tag] of [[stylePath, style, '</style'], [corePath, worker, '</script'], ['the components', script, '</script']]) {
  if (text.toLowerCase().includes(tag)) {
    console.error(`${name} holds "${tag}", which would end the inlined element`);
    process.exit(1);
  }
}
const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";
// Nothing may be fetched or sent: no connections, frames, forms, images
// or fonts; the script and style run by hash, the one worker comes from a
// blob the page makes of its own text, and WebAssembly may be compiled.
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
  "worker-src blob:",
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
fill('/*@CORE@*/', worker);
fill('/*@SCRIPT@*/', script);
fs.writeFileSync(outPath, page);
