import { invoke } from '../host/invoke';

/** Base directories the path component knows, by their numbers on the wire. */
export const BASE_DIRECTORY = {
  AppCache: 16,
  Download: 7,
  Document: 6,
  Desktop: 5,
} as const;

export async function resolveDirectory(directory: number, path?: string): Promise<string> {
  return invoke('plugin:path|resolve_directory', { directory, path: path ?? null });
}

export async function join(...paths: string[]): Promise<string> {
  return invoke('plugin:path|join', { paths });
}
