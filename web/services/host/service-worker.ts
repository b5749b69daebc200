import { isDesktopHost } from './bridge';

/** Prefix of the website's offline caches. */
const CACHE_PREFIX = 'lumivane-';

/**
 * Inside the host the files come from the executable, so a service worker left over from the website
 * would only serve stale ones: remove every registration and the website's caches. On the web,
 * register the offline worker once the page has loaded, and reload once when a newer worker takes
 * over a page that already had one. Never fails.
 */
export async function settleServiceWorker(): Promise<void> {
  const container = globalThis.navigator?.serviceWorker;
  if (isDesktopHost()) {
    if (!container) return;
    try {
      const registrations = await container.getRegistrations();
      await Promise.all(registrations.map((r) => r.unregister().catch(() => false)));
    } catch {
      // nothing to remove
    }
    try {
      const storage = globalThis.caches;
      if (!storage) return;
      const names = await storage.keys();
      await Promise.all(names.filter((n) => n.startsWith(CACHE_PREFIX)).map((n) => storage.delete(n).catch(() => false)));
    } catch {
      // nothing to remove
    }
    return;
  }
  if (!container) return;
  const hadController = !!container.controller;
  let reloaded = false;
  container.addEventListener('controllerchange', () => {
    if (!hadController || reloaded) return;
    reloaded = true;
    location.reload();
  });
  const register = () => void container.register('/sw.js').catch(() => {});
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, { once: true });
}
