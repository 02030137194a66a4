// Lays out the page's folder from what emcc linked: every file the page loads gets
// its content hash in its name (the server caches such names for a year, and a
// new build can never be served half old), index.html and the worker keep fixed
// names, and each of them names one build id.
//
//   node web/layout.mjs RAW_DIR OUT_DIR [--no-compress]
//
// RAW_DIR holds quivra.js, quivra.wasm and quivra.data as emcc wrote them; the
// page's own files (index.html, shell.js, sw.js, the manifest, the icons) come from
// this script's folder. Files of earlier builds are removed from OUT_DIR.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, readdirSync, rmSync, mkdirSync, renameSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const [raw, out] = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const compress = !process.argv.includes('--no-compress');
if (!raw || !out) {
  console.error('usage: node web/layout.mjs RAW_DIR OUT_DIR [--no-compress]');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

// What earlier builds left: hashed names, and the fixed names pages had before them.
const stale = /^((quivra|shell|app|icon-\d+)\.[0-9a-f]{12}\.|quivra\.(js|wasm|data)(\.gz|\.br)?$|shell\.js$|app\.js$|(index\.html|sw\.js|manifest\.webmanifest)\.(gz|br)$)/;
const hashOf = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 12);
const names = {};  // the unhashed name -> the name written
const written = [];

// Written beside its final name and renamed, so a server never sends a file half written.
function put(name, bytes) {
  const tmp = path.join(out, `.${name}.tmp`);
  writeFileSync(tmp, bytes);
  renameSync(tmp, path.join(out, name));
  written.push(name);
  if (compress && /\.(js|wasm|data|html|webmanifest)$/.test(name)) {
    for (const [suffix, zip] of [
      ['.gz', () => zlib.gzipSync(bytes, { level: 9 })],
      ['.br', () => zlib.brotliCompressSync(bytes, { params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } })]]) {
      writeFileSync(tmp, zip());
      renameSync(tmp, path.join(out, name + suffix));
      written.push(name + suffix);
    }
  }
}
function putHashed(name, bytes) {
  const dot = name.lastIndexOf('.');
  names[name] = `${name.slice(0, dot)}.${hashOf(bytes)}${name.slice(dot)}`;
  put(names[name], bytes);
}
// Every `"from"` in `text` becomes `"to"`; a build that no longer names `from` must fail here.
function renamed(text, file, from, to) {
  const quoted = new RegExp(`(["'])${from.replace(/\./g, '\\.')}\\1`, 'g');
  if (!quoted.test(text)) throw new Error(`${file} does not name "${from}": the page could not find it`);
  return text.replace(quoted, `"${to}"`);
}

putHashed('quivra.wasm', readFileSync(path.join(raw, 'quivra.wasm')));
putHashed('quivra.data', readFileSync(path.join(raw, 'quivra.data')));
let js = readFileSync(path.join(raw, 'quivra.js'), 'utf8');
js = renamed(js, 'quivra.js', 'quivra.wasm', names['quivra.wasm']);
js = renamed(js, 'quivra.js', 'quivra.data', names['quivra.data']);
putHashed('quivra.js', js);
for (const size of [192, 512]) putHashed(`icon-${size}.png`, readFileSync(path.join(here, 'icons', `icon-${size}.png`)));

for (const page of ['shell.js', 'app.js']) putHashed(page, readFileSync(path.join(here, page), 'utf8'));
const build = hashOf(Object.values(names).sort().join('\n'));

const fill = (text, values) => text.replace(/@([A-Z0-9_]+)@/g, (m, key) => {
  if (!(key in values)) throw new Error(`no value for ${m}`);
  return values[key];
});
put('manifest.webmanifest', fill(readFileSync(path.join(here, 'manifest.webmanifest'), 'utf8'), {
  ICON_192: names['icon-192.png'], ICON_512: names['icon-512.png'] }));
put('index.html', fill(readFileSync(path.join(here, 'index.html'), 'utf8'), {
  BUILD: build, SHELL_JS: names['shell.js'], APP_JS: names['app.js'], QUIVRA_JS: names['quivra.js'],
  ICON_192: names['icon-192.png'] }));
// The worker's bytes change with every build, which is how the browser learns of one.
const offline = ['index.html', 'manifest.webmanifest', ...Object.values(names).sort()];
put('sw.js', fill(readFileSync(path.join(here, 'sw.js'), 'utf8'), {
  BUILD: build, FILES: JSON.stringify(offline) }));

const keep = new Set(written);
for (const name of readdirSync(out)) {
  if (stale.test(name) && !keep.has(name)) rmSync(path.join(out, name));
}
console.log(`page laid out in ${out}: build ${build}`);
