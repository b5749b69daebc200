import { t } from '../core/i18n';
import { createSubscribers } from '../core/subscribers';
import { loadApp, loadProcess, loadUpdater } from './host/components/loaders';
import type { UpdateMetadata } from './host/commands';
import { isDesktopHost } from './host/bridge';
import { managedInstall, microsoftStore } from './host/program';
import { showToast, uiStore } from './ui-store';

export type UpdaterStatus = 'idle' | 'checking' | 'upToDate' | 'available' | 'downloading' | 'failed' | 'managed';

/** What the user sees about updates. */
export interface UpdaterState {
  status: UpdaterStatus;
  /** The version the last successful check offered. */
  version: string | null;
  /** The text of the last failure of a manual check or an install. */
  error: string | null;
  /** The installed program's version, as the host reports it. */
  installed: string | null;
  /** In the "managed" status: whether a store package is what keeps it current. */
  store: boolean;
}

export const FIRST_CHECK_MS = 4_000;
export const CHECK_EVERY_MS = 21_600_000;
export const FOCUS_CHECK_AFTER_MS = 3_600_000;

const INITIAL: UpdaterState = { status: 'idle', version: null, error: null, installed: null, store: false };

/** A small observable store whose updates merge the given fields into the state. */
function createUpdaterStore() {
  let state = INITIAL;
  const subscribers = createSubscribers();
  return {
    getState: (): UpdaterState => state,
    setState(patch: Partial<UpdaterState>): void {
      state = { ...state, ...patch };
      subscribers.notify();
    },
    subscribe: subscribers.subscribe,
  };
}

export const updaterStore = createUpdaterStore();

// One copy for the page's lifetime, apart from what the user sees.
let pending: UpdateMetadata | null = null;
let running = false;
let lastCheck = 0;
let installing = false;
let installedAlready = false;
let managedAnswer: Promise<boolean> | null = null;

/** The text of a failure: its message when it has one, else its text form. */
function failureText(err: unknown): string {
  if (err && typeof err === 'object' && 'message' in err && typeof err.message === 'string') return err.message;
  return String(err);
}

/** Whether something other than this program keeps the install current; asked once, false on failure. */
export function isManagedInstall(): Promise<boolean> {
  managedAnswer ??= managedInstall().then(
    (answer) => answer === true,
    () => false,
  );
  return managedAnswer;
}

/** One check for a newer version; a manual one shows its progress and failure in the Updates tab. */
export async function checkForUpdate(manual = false): Promise<void> {
  if (!isDesktopHost() || running || installing) return;
  // Taken before the first wait: a second call while the managed question is open is dropped.
  running = true;
  try {
    if (await isManagedInstall()) {
      const store = await microsoftStore().then(
        (answer) => answer === true,
        () => false,
      );
      updaterStore.setState({ status: 'managed', version: null, error: null, store });
      return;
    }
    lastCheck = Date.now();
    if (manual) updaterStore.setState({ status: 'checking', error: null });
    const { check } = await loadUpdater();
    const update = await check();
    if (!update) {
      pending = null;
      updaterStore.setState({ status: 'upToDate', version: null, error: null });
    } else {
      if (!pending || pending.version !== update.version) installedAlready = false;
      pending = update;
      updaterStore.setState({ status: 'available', version: update.version, error: null });
      if (!manual) announceUpdate();
    }
  } catch (err) {
    if (manual) updaterStore.setState({ status: 'failed', error: failureText(err) });
  } finally {
    running = false;
  }
}

/** Shows the sticky toast that offers the pending update. */
export function announceUpdate(): void {
  const { version } = updaterStore.getState();
  if (!pending || installing || !version) return;
  showToast(
    t('updater.lumivaneIsAvailable', { version }),
    { label: t('updater.updateAndRestart'), run: () => void installUpdate() },
    true,
  );
}

/** Downloads and installs the pending update, then restarts the program. */
export async function installUpdate(): Promise<void> {
  const update = pending;
  if (!update || installing) return;
  installing = true;
  updaterStore.setState({ status: 'downloading', error: null });
  // The announcement's button dismisses its toast right after this call: the downloading toast comes after.
  await Promise.resolve();
  try {
    if (!installedAlready) {
      showToast(t('updater.downloadingUpdate'), null, true);
      const { downloadAndInstall } = await loadUpdater();
      await downloadAndInstall(update);
      installedAlready = true;
    }
    const { relaunch } = await loadProcess();
    await relaunch();
  } catch (err) {
    installing = false;
    const message = failureText(err);
    updaterStore.setState({ status: 'available', error: message });
    showToast(t('updater.updateFailed', { message }));
  }
}

/** Starts the check loop: soon after start, every six hours, and on coming back after an hour. */
export function startUpdater(): void {
  if (!isDesktopHost()) return;
  loadApp()
    .then(({ getVersion }) => getVersion())
    .then(
      (installed) => updaterStore.setState({ installed }),
      () => {},
    );
  setTimeout(() => void checkForUpdate(), FIRST_CHECK_MS);
  setInterval(() => void checkForUpdate(), CHECK_EVERY_MS);
  const onReturn = () => {
    if (document.visibilityState !== 'visible') return;
    if (Date.now() - lastCheck > FOCUS_CHECK_AFTER_MS) void checkForUpdate();
    else if (updaterStore.getState().status === 'available' && !uiStore.getState().toast) announceUpdate();
  };
  document.addEventListener('visibilitychange', onReturn);
  window.addEventListener('focus', onReturn);
}
