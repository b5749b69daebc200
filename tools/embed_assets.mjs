// Embeds web/dist into C++: every file Brotli-compressed, sorted by key, with the SHA-256 hash
// source of every script for the pages' content security policy.
// Usage: node embed_assets.mjs <dist dir> <output .cpp>
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [dist, outFile] = process.argv.slice(2);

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
files.forEach((f, i) => {
  const bytes = fs.readFileSync(f.full);
  const packed = zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  chunks.push(`static const uint8_t F${i}[] = {${Array.from(packed).join(',')}};`);
  entries.push(`    { ${cstr(f.key)}, std::span<uint8_t const>(F${i}, sizeof F${i}) },`);
  if (/\.m?js$/.test(f.key)) {
    hashes.push(`'sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}'`);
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
console.log(`embedded ${files.length} files, ${hashes.length} scripts`);
