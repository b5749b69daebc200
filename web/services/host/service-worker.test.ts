import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../test/fake-host';
import { settleServiceWorker } from './service-worker';

/** A page's service-worker container and cache storage, recording what is done to them. */
function fakeWorkers(options: { registrations?: number; caches?: string[]; controlled?: boolean; failing?: boolean } = {}) {
  const unregistered: number[] = [];
  const deleted: string[] = [];
  const registered: string[] = [];
  const listeners: Record<string, () => void> = {};
  const container = {
    controller: options.controlled ? {} : null,
    getRegistrations: async () =>
      Array.from({ length: options.registrations ?? 0 }, (_, i) => ({
        unregister: async () => {
          if (options.failing && i === 0) throw new Error('busy');
          unregistered.push(i);
          return true;
        },
      })),
    register: async (url: string) => {
      registered.push(url);
      return {};
    },
    addEventListener: (name: string, fn: () => void) => (listeners[name] = fn),
  };
  const cacheStorage = {
    keys: async () => options.caches ?? [],
    delete: async (name: string) => {
      if (options.failing && name === options.caches?.[0]) throw new Error('locked');
      deleted.push(name);
      return true;
    },
  };
  vi.stubGlobal('navigator', { ...navigator, serviceWorker: container });
  vi.stubGlobal('caches', cacheStorage);
  return { unregistered, deleted, registered, listeners };
}

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('settleServiceWorker inside the host', () => {
  it("removes every registration and only the website's caches, registering nothing", async () => {
    new FakeHost().install();
    const page = fakeWorkers({ registrations: 2, caches: ['lumivane-shell-v1', 'lumivane-old', 'other-cache', 'xlumivane-'] });
    await settleServiceWorker();
    expect(page.unregistered).toEqual([0, 1]);
    expect(page.deleted).toEqual(['lumivane-shell-v1', 'lumivane-old']);
    expect(page.registered).toEqual([]);
  });

  it('goes on past failures and never fails', async () => {
    new FakeHost().install();
    const page = fakeWorkers({ registrations: 2, caches: ['lumivane-a', 'lumivane-b'], failing: true });
    await expect(settleServiceWorker()).resolves.toBeUndefined();
    expect(page.unregistered).toEqual([1]);
    expect(page.deleted).toEqual(['lumivane-b']);
  });

  it('does nothing where the webview offers no service workers', async () => {
    new FakeHost().install();
    vi.stubGlobal('navigator', { userAgent: 'x' });
    await expect(settleServiceWorker()).resolves.toBeUndefined();
  });
});

describe('settleServiceWorker on the web', () => {
  it('registers the offline worker once the page has loaded', async () => {
    const page = fakeWorkers({ registrations: 1, caches: ['lumivane-shell-v1'] });
    vi.spyOn(document, 'readyState', 'get').mockReturnValue('loading');
    await settleServiceWorker();
    expect(page.registered).toEqual([]);
    window.dispatchEvent(new Event('load'));
    expect(page.registered).toEqual(['/sw.js']);
    expect(page.unregistered).toEqual([]);
    expect(page.deleted).toEqual([]);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('when a worker controlled the page before (%s), reloads %i time(s) on a change of worker', async (controlled, reloads) => {
    const page = fakeWorkers({ controlled });
    const reload = vi.fn();
    vi.stubGlobal('location', { ...location, reload });
    await settleServiceWorker();
    expect(page.registered).toEqual(['/sw.js']);
    page.listeners.controllerchange();
    page.listeners.controllerchange();
    expect(reload).toHaveBeenCalledTimes(reloads);
  });
});
