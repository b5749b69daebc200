import { APP_ICONS, DEFAULT_APP_ICON, effectiveAppIcon, hasEarnedAppIcon } from '../core/app-icons';
import { resolutionsFinished } from '../core/planning/resolutions';
import { levelOf } from '../core/reports/levels';
import { authStore } from './auth';
import { isDesktopHost, setAppIcon as setHostAppIcon } from './host';
import { store } from './store';
import { APP_ICON_KEY, uiStore } from './ui-store';

const isKnown = (id: string) => APP_ICONS.some((icon) => icon.id === id);

function signedInUser() {
  const auth = authStore.getState();
  return auth.status === 'signed_in' ? auth.user : null;
}

/** The icon chosen on this device as stored (not checked against the icons), else the default. */
export function storedAppIcon(): string {
  try {
    const stored = globalThis.localStorage?.getItem(APP_ICON_KEY);
    if (stored !== null && stored !== undefined) return stored;
  } catch {
    // unreadable storage counts as no choice
  }
  return DEFAULT_APP_ICON;
}

/** Whether the user may pick this icon now: it exists and its condition is met. */
export function canChooseAppIcon(id: string): boolean {
  const icon = APP_ICONS.find((i) => i.id === id);
  if (!icon) return false;
  const state = store.getState();
  return hasEarnedAppIcon(icon, signedInUser(), Date.now(), undefined, levelOf(state), resolutionsFinished(state));
}

/** The page icon (64 pixels) or the touch icon (512) of an app icon. */
export function appIconUrl(id: string, size = 64): string {
  return `/app-icons/${id}-${size}.png`;
}

/** The image the desktop host is sent: the icon with a transparent margin. */
export function appIconDockUrl(id: string): string {
  return `/app-icons/${id}-dock-512.png`;
}

/** Points the page's first link of this rel at href, adding the link when there is none. */
export function setHeadLink(rel: string, href: string, type?: string): void {
  let link = Array.from(document.getElementsByTagName('link')).find((l) => l.getAttribute('rel') === rel);
  if (!link) {
    link = document.createElement('link');
    link.rel = rel;
    document.head.appendChild(link);
  }
  if (type !== undefined) link.type = type;
  link.href = href;
}

/** Sends the icon's image to the host as the main window's icon; never fails. */
export async function pushAppIconToHost(id: string): Promise<void> {
  if (!isDesktopHost()) return;
  try {
    const response = await fetch(appIconDockUrl(id));
    const bytes = new Uint8Array(await response.arrayBuffer());
    await setHostAppIcon(Array.from(bytes), id === DEFAULT_APP_ICON);
  } catch {
    // the window keeps the icon it has
  }
}

/** Shows an icon as the page's icons and, inside the host, the window's. */
export function applyAppIcon(id: string): void {
  const icon = isKnown(id) ? id : DEFAULT_APP_ICON;
  setHeadLink('icon', appIconUrl(icon, 64), 'image/png');
  setHeadLink('apple-touch-icon', appIconUrl(icon, 512));
  void pushAppIconToHost(icon);
}

/** The picker's choice: stored on this device, then put in effect. Nothing changes when it cannot be stored. */
export function setAppIcon(id: string): void {
  try {
    localStorage.setItem(APP_ICON_KEY, id);
  } catch {
    return;
  }
  uiStore.setState({ appIcon: id });
  applyAppIcon(id);
}

/**
 * Puts the stored icon in effect at start, when the account is old enough for it; levels and
 * resolutions are not known yet and count as met. The stored choice itself is kept.
 */
export function initAppIcon(): void {
  const id = effectiveAppIcon(storedAppIcon(), signedInUser());
  uiStore.setState({ appIcon: id });
  applyAppIcon(id);
}
