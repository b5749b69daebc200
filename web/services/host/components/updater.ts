import type { UpdateMetadata } from '../commands';
import { invoke } from '../invoke';
import { getInternals } from '../internals';

/** Progress events of a download, as the updater component reports them. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** Asks the release server for a newer version; null when there is none. */
export async function check(timeout?: number): Promise<UpdateMetadata | null> {
  return invoke('plugin:updater|check', { timeout });
}

/** Downloads and installs the update found by `check`, reporting progress as it goes. */
export async function downloadAndInstall(
  update: UpdateMetadata,
  onEvent: (event: DownloadEvent) => void = () => {},
): Promise<void> {
  const internals = getInternals();
  const channel = internals ? internals.transformCallback((value) => onEvent(value as DownloadEvent)) : 0;
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel });
  } finally {
    internals?.unregisterCallback(channel);
  }
}
