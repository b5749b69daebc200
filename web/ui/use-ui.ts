import { useSyncExternalStore } from 'preact/compat';
import { uiStore, type UiActions, type UiState } from '../services/ui-store';

/** Reads the interface state through a selector that returns a stable value. */
export function useUi<T>(selector: (state: UiState & UiActions) => T): T {
  return useSyncExternalStore(uiStore.subscribe, () => selector(uiStore.getState()));
}
