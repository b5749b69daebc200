import { invoke } from '../invoke';

/** Opens a web, mail or telephone link with the system's default handler. */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

/** Opens a file with the system's default handler. */
export async function openPath(path: string): Promise<void> {
  await invoke('plugin:opener|open_path', { path });
}
