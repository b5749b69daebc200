import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const ROOT = __dirname;

function sources(dir: string): string[] {
  return readdirSync(join(ROOT, dir), { recursive: true, encoding: 'utf8' })
    // Tests may put layers together.
    .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file))
    .map((file) => join(dir, file));
}

/** The folders each source file imports from, relative to web/. */
function importedFolders(file: string): string[] {
  const text = readFileSync(join(ROOT, file), 'utf8');
  const specifiers = [...text.matchAll(/(?:from|import)\s*\(?\s*'(\.[^']*)'/g)].map((m) => m[1]!);
  return specifiers.map((source) => relative(ROOT, resolve(ROOT, file, '..', source)).split('/')[0]!);
}

// Each layer leans only on the ones below it: ui on services and core, services on core.
describe.each([
  ['core', ['services', 'ui', 'menubar']],
  ['services', ['ui', 'menubar']],
])('%s', (layer, above) => {
  it('imports nothing from the layers above it', () => {
    const reaching = sources(layer).flatMap((file) =>
      importedFolders(file)
        .filter((folder) => above.includes(folder))
        .map((folder) => `${file} -> ${folder}`),
    );
    expect(reaching).toEqual([]);
  });
});
