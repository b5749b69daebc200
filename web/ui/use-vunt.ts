import { useSyncExternalStore } from 'preact/compat';
import type { VuntState } from '../core/store/vunt-store';
import { store } from '../services/store';

/**
 * Reads the rows the interface may show through a selector. The selector must return a stable
 * value (a row, a table, a primitive): a new object on every call would redraw without end.
 */
export function useVunt<T>(selector: (state: VuntState) => T): T {
  // No list can be locked yet, so every row may be shown.
  return useVuntAll(selector);
}

/** Like `useVunt`, over every row the store holds. */
export function useVuntAll<T>(selector: (state: VuntState) => T): T {
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}
