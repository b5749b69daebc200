import { render } from 'preact';
import { initAppIcon } from './services/app-icon';
import { restoreSignIn } from './services/auth';
import { handleDeepLink, listenForDeepLinks } from './services/deep-links';
import { blockContextMenu, reportPageReady } from './services/host/bridge';
import { settleServiceWorker } from './services/host/service-worker';
import { chooseLanguage } from './services/language';
import { initMenuBar } from './services/menu-bar';
import { handlePageAddressReturn } from './services/page-address-return';
import { startServices } from './services/startup';
import { store, whenHydrated } from './services/store';
import { startSync } from './services/sync';
import { startUpdater } from './services/updater';
import { App } from './ui/app';
import { applyPageAttributes, watchPageAttributes } from './ui/theme';

/** The main window's start: hardening, snapshot, language, first draw, ready report, services. */
export async function boot(root: HTMLElement): Promise<void> {
  blockContextMenu();
  void settleServiceWorker();
  const hydrated = store.hydrate();
  restoreSignIn();
  try {
    await chooseLanguage();
  } catch (err) {
    console.warn('language choice failed', err);
  }
  applyPageAttributes(document.documentElement, store, matchMedia?.('(prefers-color-scheme: dark)').matches ?? false);
  try {
    initAppIcon();
  } catch (err) {
    console.warn('app icon failed', err);
  }
  render(<App />, root);
  reportPageReady();

  await hydrated;
  // Save a change that is still waiting when the window goes away. The save starts already before a
  // reload or a closed tab unloads the page, which may give a write begun later no time to finish.
  addEventListener('pagehide', () => void store.flush());
  addEventListener('beforeunload', () => void store.flush());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void store.flush();
  });
  try {
    await handlePageAddressReturn({ whenHydrated });
  } catch (err) {
    console.warn('page address return failed', err instanceof Error ? err.name : 'unknown');
  }
  startServices({
    sync: startSync,
    updaterCheck: startUpdater,
    menuBarBridge: initMenuBar,
    persistentStorage: () => navigator.storage?.persist?.().catch(() => false),
    pageAttributes: () => watchPageAttributes(store),
    deepLinks: () => listenForDeepLinks(handleDeepLink),
  });
}
