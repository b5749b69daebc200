import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../test/fake-host';
import {
  blockContextMenu,
  hostPlatform,
  isApplePlatform,
  isDesktopHost,
  isLinuxHost,
  MENU_BAR_KEY,
  menuBarOn,
  openExternal,
  openPath,
} from './bridge';

const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko)';
const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)';

function onPlatform(platform: string, userAgent = LINUX_UA): void {
  vi.stubGlobal('navigator', { platform, userAgent });
}

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  document.body.innerHTML = '';
  window.getSelection()?.removeAllRanges();
});

describe('isDesktopHost', () => {
  it('is true exactly while the internals are on the page, asked afresh each time', () => {
    expect(isDesktopHost()).toBe(false);
    new FakeHost().install();
    expect(isDesktopHost()).toBe(true);
    FakeHost.uninstall();
    expect(isDesktopHost()).toBe(false);
  });

  it('ignores everything but the internals', () => {
    onPlatform('Win32', `${WINDOWS_UA} Lumivane/1.5.3`);
    history.replaceState(null, '', '/index.html');
    expect(isDesktopHost()).toBe(false);
  });
});

describe('platform tests', () => {
  it.each([
    ['MacIntel', 'mac', true],
    ['Macintosh', 'mac', true],
    ['Win32', 'windows', false],
    ['Windows', 'windows', false],
    ['Linux x86_64', 'linux', false],
    ['', 'linux', false],
    ['macintel', 'linux', false],
    ['win32', 'linux', false],
    ['iPhone', 'linux', true],
    ['iPad', 'linux', true],
  ])('platform %j gives %s (Apple: %s)', (platform, name, apple) => {
    onPlatform(platform);
    expect(hostPlatform()).toBe(name);
    expect(isApplePlatform()).toBe(apple);
  });

  it('counts a page without a navigator as Linux and not Apple', () => {
    vi.stubGlobal('navigator', undefined);
    new FakeHost().install();
    expect(hostPlatform()).toBe('linux');
    expect(isApplePlatform()).toBe(false);
    expect(isLinuxHost()).toBe(false);
  });

  it.each([
    ['Linux x86_64', LINUX_UA, true, true],
    ['Linux armv8l', ANDROID_UA, true, false],
    ['Win32', WINDOWS_UA, true, false],
    ['Linux x86_64', LINUX_UA, false, false],
  ])('isLinuxHost for %j (host: %s) is %s', (platform, ua, inHost, expected) => {
    onPlatform(platform, ua);
    if (inHost) new FakeHost().install();
    expect(isLinuxHost()).toBe(expected);
  });
});

describe('menuBarOn', () => {
  it.each([
    [null, 'MacIntel', true],
    [null, 'Win32', true],
    [null, 'Linux x86_64', false],
    ['1', 'Linux x86_64', true],
    ['0', 'Win32', false],
    ['yes', 'Win32', true],
    ['true', 'Linux x86_64', false],
    ['', 'Linux x86_64', false],
  ])('stored %j on %s gives %s', (stored, platform, expected) => {
    onPlatform(platform);
    if (stored !== null) localStorage.setItem(MENU_BAR_KEY, stored);
    expect(menuBarOn()).toBe(expected);
  });

  it('falls back to the default when storage cannot be read', () => {
    onPlatform('Win32');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(menuBarOn()).toBe(true);
  });
});

describe('blockContextMenu', () => {
  function rightClick(target: Element, cancelFirst = false): boolean {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    if (cancelFirst) event.preventDefault();
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  function press(init: KeyboardEventInit): boolean {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  }

  function page(): Record<string, Element> {
    document.body.innerHTML = `
      <div id="empty"><span id="inner">text</span></div>
      <input id="input"><textarea id="area"></textarea>
      <div contenteditable="true"><b id="editable">bold</b></div>
      <div contenteditable="false"><b id="notEditable">x</b></div>
      <div contenteditable=""><b id="emptyEditable">x</b></div>
      <p id="words">Some words</p><p id="blanks">   </p>`;
    return Object.fromEntries([...document.querySelectorAll('[id]')].map((el) => [el.id, el]));
  }

  it('inside the host, keeps the webview menu to text fields', () => {
    new FakeHost().install();
    blockContextMenu();
    const el = page();
    expect(
      Object.fromEntries(['empty', 'inner', 'input', 'area', 'editable', 'notEditable', 'emptyEditable'].map((id) => [id, rightClick(el[id])])),
    ).toEqual({ empty: true, inner: true, input: false, area: false, editable: false, notEditable: true, emptyEditable: true });
  });

  it('leaves a right click that a component already took to that component', () => {
    new FakeHost().install();
    blockContextMenu();
    const el = page();
    const seen = vi.fn();
    document.addEventListener('contextmenu', seen);
    rightClick(el.empty, true);
    expect(seen).toHaveBeenCalledOnce();
    document.removeEventListener('contextmenu', seen);
  });

  it.each([
    ['words', false],
    ['blanks', true],
  ])('with the %s selected, the menu is blocked: %s', (id, blocked) => {
    new FakeHost().install();
    blockContextMenu();
    const el = page();
    window.getSelection()!.selectAllChildren(el[id]);
    expect(rightClick(el.empty)).toBe(blocked);
  });

  it.each<[string, KeyboardEventInit, boolean]>([
    ['F5', { key: 'F5' }, true],
    ['Shift+F5', { key: 'F5', shiftKey: true }, true],
    ['Control+F5', { key: 'F5', ctrlKey: true }, true],
    ['Control+R', { key: 'r', ctrlKey: true }, true],
    ['Control+Shift+R', { key: 'R', ctrlKey: true, shiftKey: true }, true],
    ['Meta+R', { key: 'r', metaKey: true }, true],
    ['Meta+Shift+R', { key: 'R', metaKey: true, shiftKey: true }, true],
    ['Control+Alt+R', { key: 'r', ctrlKey: true, altKey: true }, false],
    ['R alone', { key: 'r' }, false],
    ['Control+T', { key: 't', ctrlKey: true }, false],
    ['F4', { key: 'F4' }, false],
  ])('inside the host, %s blocked: %s', (_name, init, blocked) => {
    new FakeHost().install();
    blockContextMenu();
    expect(press(init)).toBe(blocked);
  });

  it('installs nothing on the web', () => {
    const onDocument = vi.spyOn(document, 'addEventListener');
    const onWindow = vi.spyOn(window, 'addEventListener');
    blockContextMenu();
    expect(onDocument).not.toHaveBeenCalled();
    expect(onWindow).not.toHaveBeenCalled();
  });
});

describe('openPath', () => {
  it.each<[string, string, 'url' | 'path', string, unknown]>([
    ['Linux x86_64', 'https://lumivane.app/help', 'url', 'open_outside', { target: 'https://lumivane.app/help' }],
    ['Linux x86_64', '/home/a/.cache/app.lumivane.desktop/exports/day.html', 'path', 'open_outside', { target: '/home/a/.cache/app.lumivane.desktop/exports/day.html' }],
    ['Win32', 'https://lumivane.app/help', 'url', 'plugin:opener|open_url', { url: 'https://lumivane.app/help' }],
    ['MacIntel', '/Users/a/Library/Caches/opened/a.pdf', 'path', 'plugin:opener|open_path', { path: '/Users/a/Library/Caches/opened/a.pdf' }],
  ])('on %s opens %s (%s) with %s', async (platform, target, kind, cmd, args) => {
    onPlatform(platform, platform.startsWith('Win') ? WINDOWS_UA : LINUX_UA);
    const host = new FakeHost().install();
    for (const c of ['open_outside', 'plugin:opener|open_url', 'plugin:opener|open_path']) host.handle(c, () => null);
    await openPath(target, kind);
    expect(host.calls).toEqual([{ cmd, args, headers: undefined }]);
  });

  it.each([
    ['Linux x86_64', LINUX_UA, 'open_outside', 'not allowed: file:///etc/passwd'],
    ['Linux armv8l', ANDROID_UA, 'plugin:opener|open_url', 'Not allowed to open url file:///etc/passwd'],
  ])("on %s passes %s's refusal to the caller unchanged", async (platform, ua, cmd, refusal) => {
    onPlatform(platform, ua);
    new FakeHost().install().handle(cmd, () => {
      throw refusal;
    });
    await expect(openPath('file:///etc/passwd', 'url')).rejects.toBe(refusal);
  });
});

describe('openExternal', () => {
  it('inside the host, goes through the opener', async () => {
    onPlatform('Win32', WINDOWS_UA);
    const host = new FakeHost().install().handle('plugin:opener|open_url', () => null);
    const open = vi.spyOn(window, 'open');
    await openExternal('https://lumivane.app/privacy');
    expect(host.callsOf('plugin:opener|open_url')[0].args).toEqual({ url: 'https://lumivane.app/privacy' });
    expect(open).not.toHaveBeenCalled();
  });

  it('on the web, opens a new browsing context without opener or referrer', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('https://lumivane.app/privacy');
    expect(open).toHaveBeenCalledWith('https://lumivane.app/privacy', '_blank', 'noopener,noreferrer');
  });

  it('on the web, ignores a blocked pop-up', async () => {
    vi.spyOn(window, 'open').mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(openExternal('https://lumivane.app/privacy')).resolves.toBeUndefined();
  });
});

describe("the main page's head", () => {
  const doc = new DOMParser().parseFromString(readFileSync(resolve(__dirname, '../../index.html'), 'utf8'), 'text/html');
  const meta = (name: string) => doc.querySelector(`meta[name="${name}"]`)?.getAttribute('content');

  it('carries the fixed elements', () => {
    expect(doc.documentElement.getAttribute('lang')).toBe('en');
    expect(doc.querySelector('meta[charset]')?.getAttribute('charset')?.toUpperCase()).toBe('UTF-8');
    expect({
      viewport: meta('viewport'),
      colorScheme: meta('color-scheme'),
      themeColor: meta('theme-color'),
      apple: meta('apple-mobile-web-app-capable'),
      mobile: meta('mobile-web-app-capable'),
      appleTitle: meta('apple-mobile-web-app-title'),
      title: doc.title,
    }).toEqual({
      viewport: 'width=device-width, initial-scale=1, viewport-fit=cover',
      colorScheme: 'light dark',
      themeColor: '#2563eb',
      apple: 'yes',
      mobile: 'yes',
      appleTitle: 'Lumivane',
      title: 'Lumivane',
    });
    expect(meta('description')).toMatch(/^[A-Z].+\.$/);
  });

  it('links the icons and the manifest and renders into one empty root', () => {
    const icon = doc.querySelector('link[rel="icon"]');
    expect([icon?.getAttribute('type'), icon?.getAttribute('sizes'), icon?.getAttribute('href')]).toEqual(['image/png', '32x32', '/favicon-32.png']);
    expect(doc.querySelector('link[rel="apple-touch-icon"]')?.getAttribute('href')).toBe('/apple-touch-icon.png');
    expect(doc.querySelector('link[rel="manifest"]')?.getAttribute('href')).toBe('/manifest.webmanifest');
    expect(doc.querySelector('script[type="module"]')?.getAttribute('src')).toBe('/main.tsx');
    expect(doc.body.children).toHaveLength(1);
    expect(doc.body.children[0].id).toBe('root');
    expect(doc.body.children[0].childNodes).toHaveLength(0);
  });
});
