import type { OpenDialogOptions, SaveDialogOptions } from '../commands';
import { invoke } from '../invoke';

/** Asks for a file to save to; null when the user cancels. */
export async function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

/** Asks for a file or folder; null when the user cancels. */
export async function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}
