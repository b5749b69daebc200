import { invoke } from '../invoke';

/** Restarts the program (after an update has been installed). */
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}
