// Builds each script the host injects into its pages into one self-contained file in
// dist-page-scripts, which the native build turns into C++ constants. They stay out of dist: no
// page loads them.
import { readdirSync, rmSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const entries = join(web, 'services/host/page-scripts/entries');
const outDir = join(web, 'dist-page-scripts');
rmSync(outDir, { recursive: true, force: true });

for (const file of readdirSync(entries).filter((f) => f.endsWith('.ts')).sort()) {
  const name = basename(file, '.ts');
  await build({
    configFile: false,
    root: web,
    publicDir: false,
    logLevel: 'warn',
    build: {
      outDir,
      // Each build adds one file to the folder emptied above.
      emptyOutDir: false,
      target: 'es2022',
      // Kept readable: the scripts are small and show up as they are in the page's debugger.
      minify: false,
      lib: { entry: join(entries, file), formats: ['iife'], name: 'pageScript', fileName: () => `${name}.js` },
    },
  });
}
