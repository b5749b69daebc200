import { t } from '../core/i18n';
import { uiStore } from './ui-store';
import { authStore, finishSignIn, setSignedOut } from './auth';
import { isDesktopHost } from './host/bridge';
import { finishMicrosoftImport } from './microsoft-import';

export interface AddressReturnDeps {
  whenHydrated: () => Promise<void>;
  /** Leaves the page for another address; the website uses it to hand a desktop import on. */
  navigate?: (url: string) => void;
}

/** What the page's address brought back. */
export type AddressReturn = 'none' | 'signIn' | 'signInError' | 'signInCallback' | 'microsoftImport' | 'handedToDesktop';

const MS_IMPORT_PATH = '/import/microsoft';

/**
 * On the website the sign-in and the Microsoft import come back in the page's own address: take what
 * it carries, put "/" in its place in the history, and hand it on once the store has loaded. The
 * program's own window never gets them this way.
 */
export async function handlePageAddressReturn(deps: AddressReturnDeps): Promise<AddressReturn> {
  if (isDesktopHost()) return 'none';
  let url: URL;
  try {
    url = new URL(location.href);
  } catch {
    return 'none';
  }
  const params = url.searchParams;
  const path = url.pathname.replace(/\/+$/, '');

  if (path === MS_IMPORT_PATH) {
    const answer = { code: params.get('code'), state: params.get('state'), error: params.get('error') };
    history.replaceState(null, '', '/');
    // A state that begins with "d." was started by the desktop program, which takes the answer itself.
    if (answer.state?.startsWith('d.')) {
      (deps.navigate ?? ((to) => location.assign(to)))(`lumivane://import/microsoft${url.search}`);
      return 'handedToDesktop';
    }
    await deps.whenHydrated();
    await finishMicrosoftImport(answer);
    return 'microsoftImport';
  }

  if (!params.has('code') && !params.has('error') && path !== '/auth/callback') return 'none';
  history.replaceState(null, '', '/');
  const code = params.get('code');
  const error = params.get('error');
  const { openSettings } = uiStore.getState();

  if (code) {
    await deps.whenHydrated();
    await finishSignIn(code);
    if (authStore.getState().status !== 'signed_in') openSettings('account');
    return 'signIn';
  }
  // An account that is signed in stays so: a stray or failed return must not hide it.
  const signedIn = authStore.getState().status === 'signed_in';
  if (error) {
    const text = t('main.signInFailed', { authError: error });
    if (signedIn) uiStore.getState().showToast(text);
    else setSignedOut(text);
  } else if (!signedIn) {
    setSignedOut(null);
  }
  openSettings();
  return error ? 'signInError' : 'signInCallback';
}
