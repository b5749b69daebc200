import { t } from '../core/i18n';
import { readMicrosoftDeepLink } from '../core/microsoft-todo';
import { showToast } from './ui-store';
import { authStore, finishSignIn } from './auth';
import { loadDeepLink } from './host/components/loaders';
import { isDesktopHost } from './host/bridge';
import { finishMicrosoftImport } from './microsoft-import';

function linkTexts(value: unknown): string[] {
  if (typeof value === 'string') return [value];
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

/** Parses and hands on each link by itself: one that does not parse, or whose handling fails, is dropped. */
function deliver(texts: string[], handler: (url: URL) => unknown): void {
  for (const text of texts) {
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      continue;
    }
    try {
      const result = handler(url);
      if (result instanceof Promise) result.catch(() => {});
    } catch {
      // the next link is still handled
    }
  }
}

/**
 * Takes every link of our scheme that reaches the program: first the ones it holds as current, then
 * each one a later launch brings. Nothing is remembered, so a link that comes twice is handled twice.
 * On the web, nothing is listened to.
 */
export async function listenForDeepLinks(handler: (url: URL) => unknown): Promise<() => void> {
  if (!isDesktopHost()) return () => {};
  let current: string[] = [];
  try {
    current = linkTexts(await (await loadDeepLink()).getCurrent());
  } catch {
    // no current links
  }
  deliver(current, handler);
  try {
    return await (await loadDeepLink()).onNewUrl((payload) => deliver(linkTexts(payload), handler));
  } catch {
    // Without the listener only later links are lost; the page goes on.
    return () => {};
  }
}

/** Hands a link to the import or to the sign-in; anything else is dropped. Returns at once. */
export function handleDeepLink(url: URL): void {
  const microsoft = readMicrosoftDeepLink(url);
  if (microsoft) {
    void finishMicrosoftImport(microsoft);
    return;
  }
  const code = url.searchParams.get('code');
  if (!code) return;
  // Only a sign-in that this link made is announced; a link refused while signed in is not.
  const wasSignedIn = authStore.getState().status === 'signed_in';
  void finishSignIn(code).then(() => {
    if (!wasSignedIn && authStore.getState().status === 'signed_in') showToast(t('main.signedIn'));
  });
}
