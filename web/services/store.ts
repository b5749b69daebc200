import { createVuntStore } from '../core/store/vunt-store';
import { indexedDbSnapshot } from './snapshot-db';

/** The single data store of the main window. */
export const store = createVuntStore({ persistence: indexedDbSnapshot() });

/** Resolves once the store has loaded its saved snapshot; never rejects. */
export function whenHydrated(): Promise<void> {
  return store.whenHydrated();
}
