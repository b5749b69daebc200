import { loadNotification } from './host/components/loaders';
import { isDesktopHost } from './host/bridge';
import { microsoftStore, reminderSound, storeNotify } from './host/program';

export type PermissionState = 'granted' | 'default' | 'denied';

/** The sound the notification component is asked to play. */
export function notificationSoundName(): string {
  const ua = globalThis.navigator?.userAgent;
  return typeof ua === 'string' && ua.includes('Windows') ? 'Default' : 'Glass';
}

/** Whether the host's notification component says notifications may be shown. Fails when it fails. */
export async function hasNotificationPermission(): Promise<boolean> {
  const notification = await loadNotification();
  return (await notification.isPermissionGranted()) === true;
}

let storeInstall: Promise<boolean> | null = null;

/**
 * Whether this is a store-packaged install, asked of the host once per page: callers that come while
 * the first question is still open share its answer, so a burst of notifications asks once.
 */
export function isStoreInstall(): Promise<boolean> {
  storeInstall ??= microsoftStore().then(
    (answer) => answer === true,
    () => false,
  );
  return storeInstall;
}

/** The permission as the host sees it, without asking the user; null on the web or on failure. */
export async function notificationPermissionState(): Promise<'granted' | 'default' | null> {
  if (!isDesktopHost()) return null;
  try {
    return (await hasNotificationPermission()) ? 'granted' : 'default';
  } catch {
    return null;
  }
}

/** Asks for permission when it is not granted yet; null on the web or on failure. */
export async function notificationPermission(): Promise<'granted' | 'denied' | null> {
  if (!isDesktopHost()) return null;
  try {
    if (await hasNotificationPermission()) return 'granted';
    const notification = await loadNotification();
    return (await notification.requestPermission()) === 'granted' ? 'granted' : 'denied';
  } catch {
    return null;
  }
}

/**
 * Shows a system notification through the host. Answers true when it was handed over, false on the
 * web, without permission, or on any failure; never rejects.
 */
export async function sendSystemNotification(title: string, body: string): Promise<boolean> {
  if (!isDesktopHost()) return false;
  try {
    if (!(await hasNotificationPermission())) return false;
    if (await isStoreInstall()) {
      // Packaged installs must notify under the package's identity, so the component is not used.
      await storeNotify(title, body);
      return true;
    }
    const notification = await loadNotification();
    // Neither call is awaited: what the desktop does with them later is not the caller's concern.
    notification.sendNotification({ title, body, sound: notificationSoundName() }).catch(() => {});
    reminderSound().catch(() => {});
    return true;
  } catch {
    return false;
  }
}
