// Writes a C++ source that carries one file's bytes.
// Usage: node embed_file.mjs <input> <output.cpp> <namespace> <name>
import fs from 'node:fs';

const [input, output, space, name] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const lines = [];
for (let at = 0; at < bytes.length; at += 24) {
  lines.push('    ' + Array.from(bytes.subarray(at, at + 24), (b) => b + ',').join(''));
}
const source = `// Generated from ${input.split('/').pop()}; do not edit.
#include <cstddef>
#include <string_view>

namespace ${space} {

namespace {
alignas(16) unsigned char const BYTES[] = {
${lines.join('\n')}
};
}

extern std::string_view const ${name};
std::string_view const ${name}(reinterpret_cast<char const*>(BYTES), ${bytes.length});

}
`;
const old = fs.existsSync(output) ? fs.readFileSync(output, 'utf8') : null;
if (old !== source) fs.writeFileSync(output, source);
