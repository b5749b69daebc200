import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import * as host from './services/host';

const ROOT = __dirname;

/** The source files below a folder of web/ (all of web/ without one), as paths relative to web/. */
function sources(dir = ''): string[] {
  return readdirSync(join(ROOT, dir), { recursive: true, encoding: 'utf8' })
    .map((file) => join(dir, file))
    .filter((file) => !/^(node_modules|dist[^/]*)\//.test(file))
    // Tests and their helpers may put layers together.
    .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.startsWith('test/'));
}

/** The modules a source file imports, as paths relative to web/ without an extension. */
function importedModules(file: string): string[] {
  const text = readFileSync(join(ROOT, file), 'utf8');
  const specifiers = [...text.matchAll(/(?:from|import)\s*\(?\s*'(\.[^']*)'/g)].map((m) => m[1]!);
  return specifiers.map((source) => relative(ROOT, resolve(ROOT, file, '..', source)));
}

// Each layer leans only on the ones below it: ui on services and core, services on core.
describe.each([
  ['core', ['services', 'ui', 'menubar']],
  ['services', ['ui', 'menubar']],
])('%s', (layer, above) => {
  it('imports nothing from the layers above it', () => {
    const reaching = sources(layer).flatMap((file) =>
      importedModules(file)
        .map((module) => module.split('/')[0]!)
        .filter((folder) => above.includes(folder))
        .map((folder) => `${file} -> ${folder}`),
    );
    expect(reaching).toEqual([]);
  });
});

// The wire to the host (invoke, events, the injected internals) is spoken only in services/host;
// everything else calls the named bindings there, so that each command and event has one home.
describe('the host wire', () => {
  const WIRE = ['services/host/invoke', 'services/host/events', 'services/host/internals'];
  const outside = sources().filter((file) => !file.startsWith('services/host/'));

  it('is imported by nothing outside services/host', () => {
    const reaching = outside.flatMap((file) =>
      importedModules(file)
        .filter((module) => WIRE.includes(module))
        .map((module) => `${file} -> ${module}`),
    );
    expect(reaching).toEqual([]);
  });

  it("is not handed on by services/host's own entry", () => {
    expect(['invoke', 'listen', 'unlisten', 'emit', 'emitTo', 'getInternals'].filter((name) => name in host)).toEqual([]);
  });

  it('leaves the injected internals to services/host', () => {
    expect(outside.filter((file) => readFileSync(join(ROOT, file), 'utf8').includes('__LUMIVANE_INTERNALS__'))).toEqual([]);
  });

  it('sees the whole application', () => {
    // A walk that missed a folder would pass the checks above on nothing.
    expect(['boot.tsx', 'services/files.ts', 'ui/app.tsx', 'menubar/mb.tsx'].filter((file) => !outside.includes(file))).toEqual([]);
  });
});
