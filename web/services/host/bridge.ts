import { loadOpener } from './components/loaders';
import { invoke } from './invoke';
import { getInternals } from './internals';

/** The user's choice for the menu-bar feature on this device: "1" or "0". */
export const MENU_BAR_KEY = 'lumivane.menuBar';
/** Set to "1" once the one-time "still running" notice has been shown on this device. */
export const MENU_BAR_TOLD_KEY = 'lumivane.menuBarTold';

export type HostPlatform = 'mac' | 'windows' | 'linux';

/** True exactly when the host's internals are present on this page; asked afresh each time. */
export function isDesktopHost(): boolean {
  return getInternals() !== null;
}

function platformString(): string {
  const nav = globalThis.navigator;
  return typeof nav?.platform === 'string' ? nav.platform : '';
}

function userAgentString(): string {
  const nav = globalThis.navigator;
  return typeof nav?.userAgent === 'string' ? nav.userAgent : '';
}

/** Whether the navigator says Mac, iPhone or iPad; false without a navigator. */
export function isApplePlatform(): boolean {
  const platform = platformString();
  return platform.includes('Mac') || platform.includes('iPhone') || platform.includes('iPad');
}

/** Inside the host on Linux (an Android user agent does not count); always false on the web. */
export function isLinuxHost(): boolean {
  return isDesktopHost() && platformString().includes('Linux') && !userAgentString().includes('Android');
}

/** The host platform's name; anything that is neither Mac nor Windows counts as Linux. */
export function hostPlatform(): HostPlatform {
  const platform = platformString();
  if (platform.includes('Mac')) return 'mac';
  if (platform.includes('Win')) return 'windows';
  return 'linux';
}

/**
 * Whether the menu-bar feature is on: the stored "1" or "0", else the default, which is off on
 * Linux because many desktops there show no tray.
 */
export function menuBarOn(): boolean {
  let stored: string | null = null;
  try {
    stored = globalThis.localStorage?.getItem(MENU_BAR_KEY) ?? null;
  } catch {
    // unreadable storage counts as no choice
  }
  if (stored === '1') return true;
  if (stored === '0') return false;
  return hostPlatform() !== 'linux';
}

function isEditable(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return !!el?.closest('input, textarea, [contenteditable="true"]');
}

function onContextMenu(event: Event): void {
  if (event.defaultPrevented) return; // one of our own menus took it
  if (isEditable(event.target)) return;
  const selection = window.getSelection();
  if (selection && !selection.isCollapsed && selection.toString().trim() !== '') return;
  event.preventDefault();
}

function onKeyDown(event: KeyboardEvent): void {
  const key = typeof event.key === 'string' ? event.key : '';
  const reload = key === 'F5' || ((event.ctrlKey || event.metaKey) && !event.altKey && key.toLowerCase() === 'r');
  if (reload) event.preventDefault();
}

/**
 * Inside the host, keeps the webview's own menu to text fields and selected text and stops the
 * reload keys, which would throw away unsaved state. Does nothing on the web.
 */
export function blockContextMenu(): void {
  if (!isDesktopHost()) return;
  document.addEventListener('contextmenu', onContextMenu);
  window.addEventListener('keydown', onKeyDown);
}

/** Tells the host, in the next animation frame, that the main page has drawn. Never fails. */
export function reportPageReady(): void {
  if (!isDesktopHost()) return;
  requestAnimationFrame(() => {
    invoke('page_ready').catch(() => {});
  });
}

/**
 * Opens a URL or a file with the system's default handler. Rejects with the host's error. On a Linux
 * host both kinds go through open_outside, which applies the opener's rules itself.
 */
export async function openPath(target: string, kind: 'url' | 'path'): Promise<void> {
  if (isLinuxHost()) {
    await invoke('open_outside', { target });
    return;
  }
  const opener = await loadOpener();
  if (kind === 'url') await opener.openUrl(target);
  else await opener.openPath(target);
}

/** Opens a link outside the application: the system browser in the host, a new tab on the web. */
export async function openExternal(url: string): Promise<void> {
  if (isDesktopHost()) {
    await openPath(url, 'url');
    return;
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // a blocked pop-up is not the caller's problem
  }
}
