import { render } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { boot } from './boot';
import { t } from './core/i18n';
import { authStore, PKCE_KEY, TOKENS_KEY } from './services/auth';
import { API_BASE_URL } from './services/config';
import { NEW_URL_EVENT } from './services/host/components/deep-link';
import { FakeHost } from './test/fake-host';
import { FakeServer } from './test/fake-server';
import { dismissToast, uiStore } from './services/ui-store';

const SIGN_IN_URL = `${API_BASE_URL}/auth/token`;
const ANNA = { id: 'user_anna_01', email: 'anna@example.com', name: 'Anna', createdAt: 1_700_000_000_000 };

let root: HTMLElement;

function mount(): HTMLElement {
  root = document.createElement('div');
  document.body.append(root);
  return root;
}

afterEach(() => {
  render(null, root);
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
  history.replaceState(null, '', '/');
  authStore.setState({ status: 'loading', user: null, error: null });
  uiStore.getState().closeSettings();
  dismissToast();
});

describe('boot', () => {
  it('inside the host, blocks the context menu before the language step and reports the drawn page', async () => {
    let blockedDuringLanguage: boolean | null = null;
    const host = new FakeHost()
      .install()
      .handle('system_languages', () => {
        // The language step asks the host first: by then a right click must already be held back.
        const click = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.body.dispatchEvent(click);
        blockedDuringLanguage = click.defaultPrevented;
        return ['en-GB'];
      })
      .handle('page_ready', () => null)
      .handle('plugin:deep-link|get_current', () => []);
    new FakeServer().install();

    await boot(mount());
    expect(blockedDuringLanguage).toBe(true);
    await vi.waitFor(() => expect(host.calls.map((c) => c.cmd)).toContain('page_ready'));
    const order = host.calls.map((c) => c.cmd);
    expect(order.filter((cmd) => cmd === 'page_ready')).toHaveLength(1);
    expect(order.indexOf('page_ready')).toBeGreaterThan(order.indexOf('system_languages'));
    // Drawn before it was reported.
    expect(root.querySelector('.app')).not.toBeNull();
  });

  it('inside the host, signs in from the link the program was started with, after its other steps', async () => {
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    const server = new FakeServer().on('POST', SIGN_IN_URL, { json: { accessToken: 'access-1', refreshToken: 'refresh-1', user: ANNA } }).install();
    const host = new FakeHost()
      .install()
      .handle('system_languages', () => ['en-GB'])
      .handle('page_ready', () => null)
      .handle('plugin:deep-link|get_current', () => ['lumivane://auth?code=c1']);

    await boot(mount());
    await vi.waitFor(() => expect(uiStore.getState().toast?.text).toBe(t('main.signedIn')));
    expect(authStore.getState()).toMatchObject({ status: 'signed_in', user: ANNA });
    expect(JSON.parse(server.requestsTo(SIGN_IN_URL)[0].body!).code).toBe('c1');
    // The window's icon was sent for before anything else went out.
    expect(server.requests[0].url).toBe('/app-icons/cobalt-dock-512.png');
    // Other services listen for events of their own; the deep-link listener is told apart by its event.
    const order = host.calls.map((c) => (c.cmd === 'plugin:event|listen' ? `listen ${(c.args as { event: string }).event}` : c.cmd));
    expect(order.indexOf('plugin:deep-link|get_current')).toBeGreaterThan(order.indexOf('system_languages'));
    expect(order.indexOf(`listen ${NEW_URL_EVENT}`)).toBeGreaterThan(order.indexOf('plugin:deep-link|get_current'));
  });

  it('on the web, takes a sign-in code from the address before its services start', async () => {
    history.replaceState(null, '', '/auth/callback?code=c2');
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    new FakeServer().on('POST', SIGN_IN_URL, { json: { accessToken: 'access-1', refreshToken: 'refresh-1', user: ANNA } }).install();

    await boot(mount());
    expect(authStore.getState()).toMatchObject({ status: 'signed_in', user: ANNA });
    expect(location.pathname + location.search).toBe('/');
  });

  it('restores a stored sign-in without asking the server', async () => {
    localStorage.setItem(TOKENS_KEY, JSON.stringify({ accessToken: 'access-1', refreshToken: 'refresh-1', user: ANNA }));
    const server = new FakeServer().install();
    await boot(mount());
    expect(authStore.getState()).toEqual({ status: 'signed_in', user: ANNA, error: null });
    expect(server.requests).toHaveLength(0);
  });
});
