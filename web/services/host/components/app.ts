import { invoke } from '../invoke';

/** The host's own version text. */
export async function getVersion(): Promise<string> {
  return invoke('plugin:app|version');
}
