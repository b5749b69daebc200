import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';
import { authStore } from './auth';
import { MENU_BAR_KEY } from './host/bridge';
import { currentSyncOptions, replanSync, SYNC_LOG_SIZE, syncLog, syncNow, syncOptions } from './sync';

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
  authStore.setState({ status: 'loading', user: null, error: null });
});

const background = { whileHidden: true, backgroundPolling: true, maxIntervalMs: 120_000 };
const foreground = { whileHidden: false, backgroundPolling: false, maxIntervalMs: 900_000 };

describe('sync options', () => {
  it.each([
    [true, 'Win32', null, background],
    [true, 'Linux x86_64', null, foreground],
    [true, 'Linux x86_64', '1', background],
    [true, 'MacIntel', '0', foreground],
    [false, 'Win32', '1', foreground],
  ])('in the host: %s, platform %s, stored choice %j', (inHost, platform, stored, expected) => {
    vi.stubGlobal('navigator', { ...navigator, platform });
    if (inHost) new FakeHost().install();
    if (stored !== null) localStorage.setItem(MENU_BAR_KEY, stored);
    expect(syncOptions()).toEqual(expected);
  });

  it('takes up a switched menu-bar feature only when replanned', () => {
    vi.stubGlobal('navigator', { ...navigator, platform: 'Linux x86_64' });
    new FakeHost().install();
    replanSync();
    expect(currentSyncOptions()).toEqual(foreground);
    localStorage.setItem(MENU_BAR_KEY, '1');
    expect(currentSyncOptions()).toEqual(foreground);
    replanSync();
    expect(currentSyncOptions()).toEqual(background);
  });
});

describe('syncNow', () => {
  it('records that no exchange took place, never a success', async () => {
    authStore.setState({ status: 'signed_out', user: null, error: null });
    await expect(syncNow()).resolves.toMatchObject({ outcome: 'signedOut' });
    authStore.setState({ status: 'signed_in', user: { id: 'user_anna_01', email: null, name: null, createdAt: null }, error: null });
    await expect(syncNow()).resolves.toMatchObject({ outcome: 'noServerExchange' });
    expect(syncLog().slice(-2).map((r) => r.outcome)).toEqual(['signedOut', 'noServerExchange']);
  });

  it(`keeps the last ${SYNC_LOG_SIZE} runs`, async () => {
    for (let i = 0; i < SYNC_LOG_SIZE + 5; i++) await syncNow();
    authStore.setState({ status: 'signed_out', user: null, error: null });
    const last = await syncNow();
    expect(syncLog()).toHaveLength(SYNC_LOG_SIZE);
    expect(syncLog().at(-1)).toBe(last);
  });
});
