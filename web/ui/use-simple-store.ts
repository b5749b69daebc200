import { useSyncExternalStore } from 'preact/compat';
import type { SimpleStore } from '../core/simple-store';

/** Reads a simple store's state in a component. */
export function useSimpleStore<T>(store: SimpleStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.getState);
}
