// Embeds web/dist into C++: every file Brotli-compressed (PNG and other compressed formats as they are), sorted by key, with the SHA-256 hash
// source of every script for the pages' content security policy; and the scripts the host injects
// into its pages, which are not served, as string constants.
// Usage: node embed_assets.mjs <dist dir> <output .cpp> <page scripts dir> <page scripts output .cpp>
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { scriptHashSource } from './web_policy.mjs';

const [dist, outFile, pageScriptsDir, pageScriptsFile] = process.argv.slice(2);
// Each injected script and the constant that holds it (declared in framework/page_scripts.h).
const PAGE_SCRIPTS = { 'dialog.js': 'DIALOG', 'notification.js': 'NOTIFICATION', 'opener.js': 'OPENER' };

function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? walk(full) : e.isFile() ? [full] : [];
  });
}

const files = walk(dist)
  .map((full) => ({ key: '/' + path.relative(dist, full).split(path.sep).join('/'), full }))
  .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
if (!files.some((f) => f.key === '/index.html')) throw new Error(`no index.html in ${dist}`);

const cstr = (s) => JSON.stringify(s);
const chunks = [];
const entries = [];
const hashes = [];
// Formats that are compressed already are stored as they are: Brotli gains little on them and
// would cost a decode on every run.
const STORED = /\.(png|jpe?g|gif|webp|woff2?|mp3|ico)$/i;
files.forEach((f, i) => {
  const bytes = fs.readFileSync(f.full);
  const stored = STORED.test(f.key);
  const packed = stored
    ? bytes
    : zlib.brotliCompressSync(bytes, {
        params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
      });
  chunks.push(`static const uint8_t F${i}[] = {${Array.from(packed).join(',')}};`);
  entries.push(`    { ${cstr(f.key)}, std::span<uint8_t const>(F${i}, sizeof F${i}), ${stored} },`);
  if (/\.m?js$/.test(f.key)) {
    hashes.push(scriptHashSource(bytes));
  }
});

const out = `// Generated from web/dist by tools/embed_assets.mjs. Do not edit.
#include "framework/assets.h"

#include <cstdint>

namespace fw {

namespace {

${chunks.join('\n')}

const AssetFile FILES[] = {
${entries.join('\n')}
};

const std::string_view SCRIPT_HASHES[] = {
${hashes.map((h) => `    ${cstr(h)},`).join('\n') || '    "",'}
};

// The pages hold no inline scripts of their own.
const PageHashes PAGE_HASHES[] = {
    { "/menubar.html", {} },
    { "/index.html", {} },
};

}

WebAssets embedded_web_assets()
{
    return WebAssets {
        std::span<AssetFile const>(FILES),
        std::span<std::string_view const>(SCRIPT_HASHES, ${hashes.length}),
        std::span<PageHashes const>(PAGE_HASHES),
    };
}

}
`;
fs.mkdirSync(path.dirname(outFile), { recursive: true });
fs.writeFileSync(outFile, out);

// A raw string keeps the scripts readable; its closing mark must not occur inside them.
const RAW_END = ')PAGE_SCRIPT"';
const constants = Object.entries(PAGE_SCRIPTS).map(([file, name]) => {
  const full = path.join(pageScriptsDir, file);
  if (!fs.existsSync(full)) throw new Error(`no ${file} in ${pageScriptsDir}`);
  const text = fs.readFileSync(full, 'utf8');
  if (text.includes(RAW_END) || text.includes('\0')) throw new Error(`${file} cannot be held in a raw string`);
  return `std::string_view const ${name} = R"PAGE_SCRIPT(${text})PAGE_SCRIPT";`;
});
fs.writeFileSync(
  pageScriptsFile,
  `// Generated from web/dist-page-scripts by tools/embed_assets.mjs. Do not edit.
#include "framework/page_scripts.h"

namespace fw::page_scripts {

${constants.join('\n\n')}

}
`,
);
console.log(`embedded ${files.length} files, ${hashes.length} scripts, ${constants.length} page scripts`);
