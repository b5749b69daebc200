import { readSession, type AccountUser, type StoredSession } from '../core/account';
import { t } from '../core/i18n';
import { createSimpleStore } from '../core/simple-store';
import { showToast } from './ui-store';
import { ApiClient, type ApiError, type ApiResult } from './api-client';
import { authRedirectUri } from './auth-redirect';
import { readDeviceKey, removeDeviceKey, takeDeviceKey, writeDeviceKey } from './device-storage';

/** The stored tokens and account of this device. */
export const TOKENS_KEY = 'lumivane.tokens.v1';
/** The PKCE verifier of a browser sign-in that is under way. */
export const PKCE_KEY = 'lumivane.pkce';
/** The user id of a re-authentication that is under way. */
export const REAUTH_KEY = 'lumivane.reauth';

export type AuthStatus = 'loading' | 'signed_in' | 'signed_out';

export interface AuthState {
  status: AuthStatus;
  user: AccountUser | null;
  /** A text for the sign-in screen, or null. */
  error: string | null;
}

export const authStore = createSimpleStore<AuthState>({ status: 'loading', user: null, error: null });

/** The stored sign-in, or null when there is none or it cannot be read. */
export function readStoredSession(): StoredSession | null {
  const raw = readDeviceKey(TOKENS_KEY);
  if (raw === null) return null;
  try {
    return readSession(JSON.parse(raw));
  } catch {
    return null;
  }
}

export const api = new ApiClient({ token: () => readStoredSession()?.accessToken ?? null });

/** Reads the stored sign-in at start; a damaged record is dropped and counts as signed out. */
export function restoreSignIn(): void {
  const session = readStoredSession();
  if (session) {
    authStore.setState({ status: 'signed_in', user: session.user, error: null });
    return;
  }
  removeDeviceKey(TOKENS_KEY);
  authStore.setState({ status: 'signed_out', user: null, error: null });
}

/** Sets the signed-out state with an optional text for the sign-in screen. */
export function setSignedOut(error: string | null = null): void {
  authStore.setState({ status: 'signed_out', user: null, error });
}

function exchangeCode(code: string, verifier: string): Promise<ApiResult<StoredSession>> {
  return api.request(
    { method: 'POST', path: '/auth/token', body: { code, verifier, redirectUri: authRedirectUri() } },
    readSession,
  );
}

/**
 * The sign-in screen's text for a failed exchange. The server's own words are only ever a parameter
 * of a catalogue message; a failure without an answer already has a text of the catalogue.
 */
function exchangeFailureText(error: ApiError): string {
  if (error.status === 0 || error.code === 'bad_response') return error.message;
  return t('main.signInFailed', { authError: error.message });
}

async function reauthenticate(code: string, verifier: string, userId: string): Promise<void> {
  const result = await exchangeCode(code, verifier);
  if (!result.ok) {
    showToast(t('auth.reauthFailed', { message: result.error.message }));
    return;
  }
  // Someone else's code must not replace this account's tokens.
  if (result.value.user.id !== userId || authStore.getState().user?.id !== userId) {
    showToast(t('auth.signInLinkNotForThisDevice'));
    return;
  }
  writeDeviceKey(TOKENS_KEY, JSON.stringify(result.value));
  authStore.setState({ status: 'signed_in', user: result.value.user, error: null });
  showToast(t('auth.reauthConfirmed'));
}

/**
 * Finishes a browser sign-in with its one-time code. The verifier and a pending re-authentication are
 * taken before anything is awaited, so of two links for one sign-in only the first finds them.
 * Always resolves.
 */
export async function finishSignIn(code: string): Promise<void> {
  const verifier = takeDeviceKey(PKCE_KEY);
  const reauthUserId = takeDeviceKey(REAUTH_KEY);
  try {
    const { status, user } = authStore.getState();
    if (status === 'signed_in') {
      if (!verifier || !reauthUserId || !user || reauthUserId !== user.id) {
        showToast(t('auth.signInLinkNotForThisDevice'));
        return;
      }
      await reauthenticate(code, verifier, user.id);
      return;
    }
    if (!verifier) {
      setSignedOut(t('auth.signInLinkNotForThisDevice'));
      return;
    }
    const result = await exchangeCode(code, verifier);
    if (!result.ok) {
      setSignedOut(exchangeFailureText(result.error));
      return;
    }
    if (!writeDeviceKey(TOKENS_KEY, JSON.stringify(result.value))) {
      // Signed in for this run only; the next start asks again.
      console.warn('sign-in could not be stored on this device');
    }
    authStore.setState({ status: 'signed_in', user: result.value.user, error: null });
  } catch (err) {
    console.warn('sign-in failed', err instanceof Error ? err.name : 'unknown');
    if (authStore.getState().status !== 'signed_in') setSignedOut(t('api.unexpected'));
  }
}
