import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';

const level = vi.hoisted(() => ({ value: 1, resolutions: 0 }));
vi.mock('../core/reports/levels', async (original) => ({
  ...(await original<typeof import('../core/reports/levels')>()),
  levelOf: () => level.value,
}));
vi.mock('../core/planning/resolutions', async (original) => ({
  ...(await original<typeof import('../core/planning/resolutions')>()),
  resolutionsFinished: () => level.resolutions,
}));

import { authStore } from './auth';
import {
  appIconDockUrl,
  appIconUrl,
  canChooseAppIcon,
  initAppIcon,
  pushAppIconToHost,
  setAppIcon,
  setHeadLink,
  storedAppIcon,
} from './app-icon';
import { APP_ICON_KEY, uiStore } from './ui-store';

const DAY = 86_400_000;
const fetched: string[] = [];

/** The dock image's bytes as the page's own origin would serve them: made from the id. */
const bytesOf = (url: string) => Array.from(new TextEncoder().encode(`png:${url}`));

function signIn(createdAt: number | null): void {
  authStore.setState(
    createdAt === null
      ? { status: 'signed_out', user: null, error: null }
      : { status: 'signed_in', user: { id: 'u1', email: 'a@b.c', createdAt } as never, error: null },
  );
}

function links(): Record<string, { href: string; type: string | null }> {
  const out: Record<string, { href: string; type: string | null }> = {};
  for (const link of document.head.querySelectorAll('link'))
    out[link.getAttribute('rel')!] ??= { href: link.getAttribute('href')!, type: link.getAttribute('type') };
  return out;
}

/** Lets the push that an apply starts without waiting run to its end. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  document.head.innerHTML =
    '<link rel="icon" type="image/png" sizes="32x32" href="/favicon-32.png"><link rel="apple-touch-icon" href="/apple-touch-icon.png">';
  localStorage.clear();
  fetched.length = 0;
  level.value = 1;
  level.resolutions = 0;
  signIn(null);
  vi.stubGlobal('fetch', async (url: string) => {
    fetched.push(url);
    return new Response(new Uint8Array(bytesOf(url)));
  });
});

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function host(): FakeHost {
  return new FakeHost().install().handle('set_app_icon', () => null);
}

describe('the icon at start', () => {
  it.each<[string, string | null, number | null, string]>([
    ['nothing stored', null, null, 'cobalt'],
    ['violet', 'violet', null, 'violet'],
    ['sapphire, signed out', 'sapphire', null, 'cobalt'],
    ['sapphire, an account of 200 days', 'sapphire', Date.now() - 200 * DAY, 'cobalt'],
    ['sapphire, an account of 400 days', 'sapphire', Date.now() - 400 * DAY, 'sapphire'],
    ['diamond, whatever the level', 'diamond', null, 'diamond'],
    ['trophy, whatever was finished', 'trophy', null, 'trophy'],
    ['an unknown id', 'gold-plated', null, 'cobalt'],
    ['an empty text', '', null, 'cobalt'],
  ])('%s: stored %j, account made at %j, in effect %s inside the host', async (_, stored, createdAt, icon) => {
    if (stored !== null) localStorage.setItem(APP_ICON_KEY, stored);
    signIn(createdAt);
    const fake = host();
    initAppIcon();
    await settle();
    expect(uiStore.getState().appIcon).toBe(icon);
    expect(links()).toEqual({
      icon: { href: `/app-icons/${icon}-64.png`, type: 'image/png' },
      'apple-touch-icon': { href: `/app-icons/${icon}-512.png`, type: null },
    });
    expect(document.head.querySelector('link[rel="icon"]')!.getAttribute('sizes')).toBe('32x32');
    expect(fetched).toEqual([`/app-icons/${icon}-dock-512.png`]);
    expect(fake.callsOf('set_app_icon').map((c) => c.args)).toEqual([
      { png: bytesOf(`/app-icons/${icon}-dock-512.png`), isDefault: icon === 'cobalt' },
    ]);
    // The stored choice itself is left as it was.
    expect(localStorage.getItem(APP_ICON_KEY)).toBe(stored);
  });

  it('on the web changes only the two page links', async () => {
    localStorage.setItem(APP_ICON_KEY, 'violet');
    initAppIcon();
    await settle();
    expect(links().icon.href).toBe('/app-icons/violet-64.png');
    expect(links()['apple-touch-icon'].href).toBe('/app-icons/violet-512.png');
    expect(fetched).toEqual([]);
  });
});

describe('choosing an icon', () => {
  it('stores it, publishes it and sends it to the host', async () => {
    const fake = host();
    setAppIcon('forest');
    await settle();
    expect(localStorage.getItem(APP_ICON_KEY)).toBe('forest');
    expect(storedAppIcon()).toBe('forest');
    expect(uiStore.getState().appIcon).toBe('forest');
    expect(links().icon.href).toBe('/app-icons/forest-64.png');
    expect(fake.callsOf('set_app_icon')[0].args).toEqual({ png: bytesOf('/app-icons/forest-dock-512.png'), isDefault: false });
  });

  it('changes nothing when the choice cannot be stored', async () => {
    const fake = host();
    uiStore.setState({ appIcon: 'cobalt' });
    vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    setAppIcon('rose');
    await settle();
    vi.restoreAllMocks();
    expect(uiStore.getState().appIcon).toBe('cobalt');
    expect(links().icon.href).toBe('/favicon-32.png');
    expect(fake.callsOf('set_app_icon')).toHaveLength(0);
  });

  it.each<[string, number, number, boolean]>([
    ['cobalt', 1, 0, true],
    ['platinum', 1, 0, true],
    ['ruby', 19, 0, false],
    ['ruby', 20, 0, true],
    ['amethyst', 30, 0, true],
    ['diamond', 49, 0, false],
    ['diamond', 50, 0, true],
    ['trophy', 99, 0, false],
    ['trophy', 1, 1, true],
    ['sapphire', 99, 5, false],
    ['gold-plated', 99, 5, false],
  ])('offers %s at level %i with %i finished resolutions: %s', (id, at, finished, allowed) => {
    level.value = at;
    level.resolutions = finished;
    expect(canChooseAppIcon(id)).toBe(allowed);
  });

  it.each<[string, boolean]>([
    ['2024-02-29T12:00:00', false],
    ['2024-03-01T00:00:01', true],
  ])('offers sapphire to an account made on 1 March 2023 on %s: %s', (now, allowed) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(now));
    signIn(new Date('2023-03-01T10:00:00').getTime());
    expect(canChooseAppIcon('sapphire')).toBe(allowed);
    signIn(null);
    expect(canChooseAppIcon('sapphire')).toBe(false);
  });
});

describe('the host push and the page links', () => {
  it.each<[string, () => void]>([
    ['the host refuses the image', () => void host().handle('set_app_icon', () => Promise.reject('invalid PNG signature'))],
    ['the image cannot be fetched', () => {
      host();
      vi.stubGlobal('fetch', async () => Promise.reject(new TypeError('offline')));
    }],
  ])('swallows the failure when %s', async (_, arrange) => {
    arrange();
    await expect(pushAppIconToHost('violet')).resolves.toBeUndefined();
  });

  it('adds a link that is missing and keeps the attributes of one that exists', () => {
    document.head.innerHTML = '<link rel="icon" sizes="32x32" type="image/x-icon" href="/a.ico"><link rel="icon" href="/second.png">';
    setHeadLink('icon', '/b.png');
    setHeadLink('apple-touch-icon', '/t.png', 'image/png');
    const all = [...document.head.querySelectorAll('link')];
    expect(all.map((l) => [l.getAttribute('rel'), l.getAttribute('href'), l.getAttribute('type'), l.getAttribute('sizes')])).toEqual([
      ['icon', '/b.png', 'image/x-icon', '32x32'],
      ['icon', '/second.png', null, null],
      ['apple-touch-icon', '/t.png', 'image/png', null],
    ]);
  });

  it('names the images by id and size', () => {
    expect([appIconUrl('ruby'), appIconUrl('ruby', 512), appIconDockUrl('ruby')]).toEqual([
      '/app-icons/ruby-64.png',
      '/app-icons/ruby-512.png',
      '/app-icons/ruby-dock-512.png',
    ]);
  });
});
