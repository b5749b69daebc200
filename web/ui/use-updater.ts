import { useSyncExternalStore } from 'preact/compat';
import { updaterStore, type UpdaterState } from '../services/updater';

/** Reads the updater's state through a selector that returns a stable value. */
export function useUpdater<T>(selector: (state: UpdaterState) => T): T {
  return useSyncExternalStore(updaterStore.subscribe, () => selector(updaterStore.getState()));
}
