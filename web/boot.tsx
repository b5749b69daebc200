import { render } from 'preact';
import { blockContextMenu, reportPageReady } from './services/host/bridge';
import { chooseLanguage } from './services/language';
import { startServices } from './services/startup';
import { store } from './services/store';
import { App } from './ui/app';
import { applyPageAttributes, watchPageAttributes } from './ui/theme';

/** The main window's start: hardening, snapshot, language, first draw, ready report, services. */
export async function boot(root: HTMLElement): Promise<void> {
  blockContextMenu();
  const hydrated = store.hydrate();
  try {
    await chooseLanguage();
  } catch (err) {
    console.warn('language choice failed', err);
  }
  applyPageAttributes(document.documentElement, store, matchMedia?.('(prefers-color-scheme: dark)').matches ?? false);
  render(<App />, root);
  reportPageReady();

  await hydrated;
  // Save a change that is still waiting when the window goes away.
  addEventListener('pagehide', () => void store.flush());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void store.flush();
  });
  startServices({
    persistentStorage: () => navigator.storage?.persist?.().catch(() => false),
    pageAttributes: () => watchPageAttributes(store),
  });
}
