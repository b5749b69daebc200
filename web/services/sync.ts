import { singleFlight } from '../core/single-flight';
import { authStore } from './auth';
import { isDesktopHost, menuBarOn } from './host/bridge';

/** How the sync engine runs; depends on the menu-bar feature inside the host. */
export interface SyncOptions {
  /** Keep syncing while the main window is hidden. */
  whileHidden: boolean;
  /** Keep polling in the background. */
  backgroundPolling: boolean;
  /** The longest wait between two runs. */
  maxIntervalMs: number;
}

export const SYNC_LOG_SIZE = 30;
const POLL_MAX_MS = 15 * 60_000;
const MENU_BAR_POLL_MAX_MS = 2 * 60_000;

export type SyncOutcome = 'signedOut' | 'noServerExchange';

/** One run as kept in the log. A run that exchanged nothing says so: it is not a success. */
export interface SyncRun {
  startedAt: number;
  finishedAt: number;
  outcome: SyncOutcome;
}

/** The options as the feature's state gives them now. */
export function syncOptions(): SyncOptions {
  const tray = isDesktopHost() && menuBarOn();
  return { whileHidden: tray, backgroundPolling: tray, maxIntervalMs: tray ? MENU_BAR_POLL_MAX_MS : POLL_MAX_MS };
}

let options: SyncOptions = syncOptions();
let log: SyncRun[] = [];

/** The options in effect. */
export function currentSyncOptions(): SyncOptions {
  return options;
}

/** Takes up the options again, after the menu-bar feature was switched. */
export function replanSync(): void {
  options = syncOptions();
}

/** The last runs, oldest first. */
export function syncLog(): readonly SyncRun[] {
  return log;
}

async function runOnce(): Promise<SyncRun> {
  const startedAt = Date.now();
  // This build has no exchange with the server yet; the run records that instead of a success.
  const outcome: SyncOutcome = authStore.getState().status === 'signed_in' ? 'noServerExchange' : 'signedOut';
  const run: SyncRun = { startedAt, finishedAt: Date.now(), outcome };
  log = [...log, run].slice(-SYNC_LOG_SIZE);
  return run;
}

/** Starts a sync run now, or queues one repeat behind the run that is going. */
export const syncNow: () => Promise<SyncRun> = singleFlight(runOnce);

/** The boot's sync service: applies the options and runs once. */
export function startSync(): Promise<SyncRun> {
  replanSync();
  return syncNow();
}
