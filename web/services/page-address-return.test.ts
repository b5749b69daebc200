import { afterEach, describe, expect, it, vi } from 'vitest';
import { t } from '../core/i18n';
import { FakeHost } from '../test/fake-host';
import { FakeServer, type FakeReply } from '../test/fake-server';
import { dismissToast, uiStore } from './ui-store';
import { authStore, PKCE_KEY, type AuthState } from './auth';
import { API_BASE_URL, MS_AUTHORITY_URL } from './config';
import { MS_IMPORT_KEY } from './microsoft-import';
import { handlePageAddressReturn, type AddressReturn } from './page-address-return';

const SIGN_IN_URL = `${API_BASE_URL}/auth/token`;
const ANNA = { id: 'user_anna_01', email: 'anna@example.com', name: 'Anna', createdAt: 1_700_000_000_000 };
const SIGNED_IN: AuthState = { status: 'signed_in', user: ANNA, error: null };
const SIGNED_OUT: AuthState = { status: 'signed_out', user: null, error: null };

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
  sessionStorage.clear();
  history.replaceState(null, '', '/');
  authStore.setState({ status: 'loading', user: null, error: null });
  uiStore.getState().closeSettings();
  dismissToast();
});

/** A store that loads on demand, to see that nothing is handed on before it has. */
function slowStore() {
  let loaded = false;
  let load!: () => void;
  const ready = new Promise<void>((resolve) => (load = resolve));
  return {
    whenHydrated: () => ready.then(() => void (loaded = true)),
    load,
    isLoaded: () => loaded,
  };
}

interface Case {
  address: string;
  before?: AuthState;
  reply?: FakeReply;
  result: AddressReturn;
  state: AuthState;
  settings: string | null;
  toast?: string;
  history: string;
}

const ok: FakeReply = { json: { accessToken: 'access-1', refreshToken: 'refresh-1', user: ANNA } };

const CASES: Case[] = [
  { address: '/auth/callback?code=c1', reply: ok, result: 'signIn', state: SIGNED_IN, settings: null, history: '/' },
  { address: '/?code=c1&state=x', reply: ok, result: 'signIn', state: SIGNED_IN, settings: null, history: '/' },
  {
    address: '/auth/callback?code=c1',
    reply: { status: 400, json: { error: 'invalid_grant', message: 'Code expired' } },
    result: 'signIn',
    state: { ...SIGNED_OUT, error: t('main.signInFailed', { authError: 'Code expired' }) },
    settings: 'account',
    history: '/',
  },
  {
    address: '/auth/callback?error=access_denied',
    result: 'signInError',
    state: { ...SIGNED_OUT, error: t('main.signInFailed', { authError: 'access_denied' }) },
    settings: 'general',
    history: '/',
  },
  { address: '/auth/callback', result: 'signInCallback', state: SIGNED_OUT, settings: 'general', history: '/' },
  { address: '/auth/callback/?code=', result: 'signInCallback', state: SIGNED_OUT, settings: 'general', history: '/' },
  {
    address: '/?error=server_error',
    before: SIGNED_IN,
    result: 'signInError',
    state: SIGNED_IN,
    settings: 'general',
    toast: t('main.signInFailed', { authError: 'server_error' }),
    history: '/',
  },
  { address: '/', result: 'none', state: { status: 'loading', user: null, error: null }, settings: null, history: '/' },
  { address: '/today?view=1', result: 'none', state: { status: 'loading', user: null, error: null }, settings: null, history: '/today?view=1' },
];

describe('handlePageAddressReturn on the web', () => {
  it.each(CASES)('$address ($result)', async (c) => {
    history.replaceState(null, '', c.address);
    if (c.before) authStore.setState(c.before);
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    const server = new FakeServer().on('POST', SIGN_IN_URL, c.reply ?? { status: 500 }).install();
    const store = slowStore();

    const done = handlePageAddressReturn({ whenHydrated: store.whenHydrated });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(server.requests).toHaveLength(0); // nothing before the store has loaded
    store.load();

    await expect(done).resolves.toBe(c.result);
    expect(location.pathname + location.search).toBe(c.history);
    expect(authStore.getState()).toEqual(c.state);
    expect(uiStore.getState().settingsTab).toBe(c.settings);
    expect(uiStore.getState().toast?.text).toBe(c.toast);
    expect(server.requests).toHaveLength(c.reply ? 1 : 0);
  });

  it("hands a desktop program's Microsoft answer on to the program", async () => {
    history.replaceState(null, '', '/import/microsoft?code=M.c&state=d.s1');
    const navigate = vi.fn();
    const server = new FakeServer().install();
    await expect(handlePageAddressReturn({ whenHydrated: async () => {}, navigate })).resolves.toBe('handedToDesktop');
    expect(navigate).toHaveBeenCalledWith('lumivane://import/microsoft?code=M.c&state=d.s1');
    expect(location.pathname).toBe('/');
    expect(server.requests).toHaveLength(0);
  });

  it("takes the website's own Microsoft answer into the import once the store has loaded", async () => {
    history.replaceState(null, '', '/import/microsoft/?code=M.c&state=w.s1');
    sessionStorage.setItem(MS_IMPORT_KEY, JSON.stringify({ verifier: 'verifier-ms', state: 'w.s1' }));
    const server = new FakeServer().on('POST', `${MS_AUTHORITY_URL}/token`, 'network-error').install();
    const navigate = vi.fn();
    await expect(handlePageAddressReturn({ whenHydrated: async () => {}, navigate })).resolves.toBe('microsoftImport');
    expect(navigate).not.toHaveBeenCalled();
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0].url).not.toBe(SIGN_IN_URL);
    expect(uiStore.getState().settingsTab).toBe('data');
  });
});

describe('handlePageAddressReturn inside the host', () => {
  it('leaves the address alone: returns come as links there', async () => {
    new FakeHost().install();
    history.replaceState(null, '', '/auth/callback?code=c1');
    await expect(handlePageAddressReturn({ whenHydrated: async () => {} })).resolves.toBe('none');
    expect(location.pathname).toBe('/auth/callback');
  });
});
