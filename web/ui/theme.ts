import { mergeSettings, SETTINGS_ID } from '../core/model';
import type { VuntStore } from '../core/store/vunt-store';
import { pageAttributes } from '../core/theme';

/** Sets the root element's theme attribute and accent properties from the settings. */
export function applyPageAttributes(root: HTMLElement, store: VuntStore, systemDark: boolean): void {
  const settings = mergeSettings(store.getState().settings[SETTINGS_ID]);
  const { theme, properties } = pageAttributes(settings, systemDark);
  if (root.getAttribute('data-theme') !== theme) root.setAttribute('data-theme', theme);
  for (const [name, value] of Object.entries(properties)) {
    if (root.style.getPropertyValue(name) !== value) root.style.setProperty(name, value);
  }
}

/** Keeps the page's attributes in step with the settings and the system's dark mode. */
export function watchPageAttributes(store: VuntStore, root: HTMLElement = document.documentElement): () => void {
  const media = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
  const update = () => applyPageAttributes(root, store, media?.matches ?? false);
  update();
  let lastSettings = store.getState().settings;
  const stop = store.subscribe(() => {
    const settings = store.getState().settings;
    if (settings === lastSettings) return;
    lastSettings = settings;
    update();
  });
  media?.addEventListener?.('change', update);
  return () => {
    stop();
    media?.removeEventListener?.('change', update);
  };
}
