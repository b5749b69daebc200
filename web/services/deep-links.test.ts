import { afterEach, describe, expect, it, vi } from 'vitest';
import { t } from '../core/i18n';
import { FakeHost } from '../test/fake-host';
import { FakeServer } from '../test/fake-server';
import { dismissToast, uiStore } from './ui-store';
import { authStore, PKCE_KEY, REAUTH_KEY, TOKENS_KEY } from './auth';
import { authRedirectUri } from './auth-redirect';
import { API_BASE_URL, MS_AUTHORITY_URL } from './config';
import { handleDeepLink, listenForDeepLinks } from './deep-links';
import { NEW_URL_EVENT } from './host/components/deep-link';
import { MS_IMPORT_KEY, msImportStore } from './microsoft-import';

const SIGN_IN_URL = `${API_BASE_URL}/auth/token`;
const MS_TOKEN_URL = `${MS_AUTHORITY_URL}/token`;
const ANNA = { id: 'user_anna_01', email: 'anna@example.com', name: 'Anna', createdAt: 1_700_000_000_000 };

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
  authStore.setState({ status: 'loading', user: null, error: null });
  msImportStore.setState({ status: 'idle' });
  uiStore.getState().closeSettings();
  dismissToast();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('authRedirectUri', () => {
  it('is our link inside the host and this site\'s callback on the web', () => {
    expect(authRedirectUri()).toBe(`${location.origin}/auth/callback`);
    new FakeHost().install();
    expect(authRedirectUri()).toBe('lumivane://auth');
  });
});

describe('listenForDeepLinks', () => {
  it('hands on the current links first, then each later one, each parsed by itself', async () => {
    const host = new FakeHost().install().handle('plugin:deep-link|get_current', () => ['lumivane://auth?code=1', 'not a url', 'lumivane://auth?code=3']);
    const seen: string[] = [];
    await listenForDeepLinks((url) => void seen.push(url.href));
    expect(seen).toEqual(['lumivane://auth?code=1', 'lumivane://auth?code=3']);

    host.deliver(NEW_URL_EVENT, ['lumivane://import/microsoft?code=4', '::', 'lumivane://auth?code=6']);
    host.deliver(NEW_URL_EVENT, ['lumivane://auth?code=6']);
    expect(seen.slice(2)).toEqual(['lumivane://import/microsoft?code=4', 'lumivane://auth?code=6', 'lumivane://auth?code=6']);
    expect(host.calls.map((c) => c.cmd)).toEqual(['plugin:deep-link|get_current', 'plugin:event|listen']);
  });

  it('goes on past a handler that throws or rejects, and past a failed get_current', async () => {
    const host = new FakeHost().install().handle('plugin:deep-link|get_current', () => {
      throw 'not granted';
    });
    const seen: string[] = [];
    await listenForDeepLinks((url) => {
      seen.push(url.host);
      if (url.host === 'one') throw new Error('bad');
      if (url.host === 'two') return Promise.reject(new Error('worse'));
    });
    host.deliver(NEW_URL_EVENT, ['lumivane://one', 'lumivane://two', 'lumivane://three']);
    host.deliver(NEW_URL_EVENT, 'lumivane://four');
    host.deliver(NEW_URL_EVENT, { url: 'lumivane://five' });
    await settle();
    expect(seen).toEqual(['one', 'two', 'three', 'four']);
  });

  it('takes no current list (null) as none and stops listening with the returned function', async () => {
    const host = new FakeHost().install().handle('plugin:deep-link|get_current', () => null);
    const handler = vi.fn();
    const stop = await listenForDeepLinks(handler);
    stop();
    host.deliver(NEW_URL_EVENT, ['lumivane://auth?code=1']);
    expect(handler).not.toHaveBeenCalled();
    expect(host.listenerCount(NEW_URL_EVENT)).toBe(0);
  });

  it('still hands on the current links when the listener cannot be registered', async () => {
    const host = new FakeHost()
      .install()
      .handle('plugin:deep-link|get_current', () => ['lumivane://auth?code=1'])
      .handle('plugin:event|listen', () => {
        throw 'event.listen not allowed';
      });
    const handler = vi.fn();
    const stop = await listenForDeepLinks(handler);
    expect(handler).toHaveBeenCalledOnce();
    expect(() => stop()).not.toThrow();
    expect(host.callsOf('plugin:event|listen')).toHaveLength(1);
  });

  it('on the web, listens to nothing and its stop function does nothing', async () => {
    const handler = vi.fn();
    const stop = await listenForDeepLinks(handler);
    expect(() => stop()).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
  });

  it('on the web, neither loads the deep-link binding nor registers a listener', async () => {
    const loadDeepLink = vi.fn(() => Promise.resolve({ getCurrent: () => Promise.resolve(['lumivane://auth?code=x']) }));
    const listen = vi.fn(() => Promise.resolve(() => {}));
    vi.resetModules();
    vi.doMock('./host/components/loaders', async (original) => ({ ...(await original<object>()), loadDeepLink }));
    vi.doMock('./host/events', async (original) => ({ ...(await original<object>()), listen }));
    try {
      const web = await import('./deep-links');
      const handler = vi.fn();
      await web.listenForDeepLinks(handler);
      await settle();
      expect(loadDeepLink).not.toHaveBeenCalled();
      expect(listen).not.toHaveBeenCalled();
      expect(handler).not.toHaveBeenCalled();
    } finally {
      vi.doUnmock('./host/components/loaders');
      vi.doUnmock('./host/events');
      vi.resetModules();
    }
  });
});

describe('handleDeepLink', () => {
  function prepare() {
    authStore.setState({ status: 'signed_out', user: null, error: null });
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    localStorage.setItem(MS_IMPORT_KEY, JSON.stringify({ verifier: 'verifier-ms', state: 'd.s1' }));
    return new FakeServer()
      .on('POST', SIGN_IN_URL, { json: { accessToken: 'access-1', refreshToken: 'refresh-1', user: ANNA } })
      .on('POST', MS_TOKEN_URL, { status: 400, json: { error: 'invalid_grant' } })
      .install();
  }

  it.each([
    ['lumivane://import/microsoft?code=c1&state=d.s1', 'import'],
    ['lumivane://import/microsoft/?code=c1&state=d.s1', 'import'],
    ['lumivane://import/microsoft?error=access_denied', 'cancelled'],
    ['lumivane://auth?code=c1', 'signIn'],
    ['lumivane://settings/account?code=c1', 'signIn'],
    ['lumivane://auth?code=', 'none'],
    ['lumivane://auth?error=access_denied', 'none'],
    ['lumivane://auth', 'none'],
  ])('%s is taken as %s', async (link, kind) => {
    new FakeHost().install();
    const server = prepare();
    handleDeepLink(new URL(link));
    await vi.waitFor(() => expect(server.requests.length).toBe(kind === 'import' || kind === 'signIn' ? 1 : 0));
    await settle();
    const signIn = server.requestsTo(SIGN_IN_URL);
    expect(signIn.map((r) => JSON.parse(r.body!).code)).toEqual(kind === 'signIn' ? ['c1'] : []);
    expect(server.requestsTo(MS_TOKEN_URL)).toHaveLength(kind === 'import' ? 1 : 0);
    expect(msImportStore.getState().status).toBe({ import: 'error', cancelled: 'error', signIn: 'idle', none: 'idle' }[kind]);
    if (kind === 'cancelled') expect(msImportStore.getState()).toEqual({ status: 'error', key: 'import.msCancelled' });
    expect(authStore.getState().status).toBe(kind === 'signIn' ? 'signed_in' : 'signed_out');
    expect(uiStore.getState().toast?.text ?? null).toBe(kind === 'signIn' ? t('main.signedIn') : null);
  });

  it('shows no "Signed in" when the exchange fails, and the state keeps the error', async () => {
    new FakeHost().install();
    authStore.setState({ status: 'signed_out', user: null, error: null });
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    new FakeServer().on('POST', SIGN_IN_URL, { status: 400, json: { error: 'invalid_grant', message: 'Code already used' } }).install();
    handleDeepLink(new URL('lumivane://auth?code=c1'));
    await vi.waitFor(() =>
      expect(authStore.getState().error).toBe(t('main.signInFailed', { authError: 'Code already used' })),
    );
    await settle();
    expect(authStore.getState().status).toBe('signed_out');
    expect(uiStore.getState().toast).toBeNull();
  });

  it('refuses a repeated sign-in link, as the verifier went with the first', async () => {
    new FakeHost().install();
    const server = prepare();
    handleDeepLink(new URL('lumivane://auth?code=c1'));
    handleDeepLink(new URL('lumivane://auth?code=c1'));
    await vi.waitFor(() => expect(authStore.getState().status).toBe('signed_in'));
    await settle();
    expect(server.requestsTo(SIGN_IN_URL)).toHaveLength(1);
  });

  it('does not announce a sign-in to a user who was already signed in', async () => {
    new FakeHost().install();
    authStore.setState({ status: 'signed_in', user: ANNA, error: null });
    localStorage.setItem(TOKENS_KEY, JSON.stringify({ accessToken: 'access-0', refreshToken: 'refresh-0', user: ANNA }));
    localStorage.setItem(REAUTH_KEY, 'someone_else');
    handleDeepLink(new URL('lumivane://auth?code=c1'));
    await settle();
    await settle();
    expect(uiStore.getState().toast?.text).toBe(t('auth.signInLinkNotForThisDevice'));
  });
});
