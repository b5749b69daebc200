import type { FsOptions } from '../commands';
import { invoke } from '../invoke';

export async function exists(path: string, options?: FsOptions): Promise<boolean> {
  return invoke('plugin:fs|exists', { path, options });
}

export async function mkdir(path: string, options?: FsOptions & { recursive?: boolean }): Promise<void> {
  await invoke('plugin:fs|mkdir', { path, options });
}

/** Writes bytes to a file; the bytes travel raw, the path and options as headers. */
export async function writeFile(path: string, data: Uint8Array, options?: FsOptions): Promise<void> {
  await invoke('plugin:fs|write_file', data, {
    headers: { path: encodeURIComponent(path), options: JSON.stringify(options ?? {}) },
  });
}
