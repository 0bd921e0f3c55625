// Builds sysconv.html: the page with its style and script inlined, the
// emscripten module (WebAssembly inside) ahead of the editor's script, and
// a Content-Security-Policy that allows exactly these two by their hashes.
// The editor's script and style lose their comments and indentation on
// the way, which keeps the page's weight as it was before they grew.
// node assemble.js page.html editor.css editor.js core.js sysconv.html
// (NODE_PATH must find acorn, which Debian's emscripten brings.)
'use strict';
const fs = require('fs');
const crypto = require('crypto');

const [pagePath, stylePath, editorPath, corePath, outPath] = process.argv.slice(2);
if (!outPath) {
  console.error('usage: node assemble.js page.html editor.css editor.js core.js sysconv.html');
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
const script = read(corePath) + '\n' + compactScript(read(editorPath));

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
