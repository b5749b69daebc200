import { invoke } from '../invoke';

export { BASE_DIRECTORY } from './base-directory';

export async function resolveDirectory(directory: number, path?: string): Promise<string> {
  return invoke('plugin:path|resolve_directory', path === undefined ? { directory } : { directory, path });
}

export async function join(...paths: string[]): Promise<string> {
  return invoke('plugin:path|join', { paths });
}
