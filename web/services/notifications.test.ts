import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';

type Route = typeof import('./notifications');
let route: Route;

const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/120.0';
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

// The store-install answer is held per page: every test gets a fresh module, as a fresh page would.
beforeEach(async () => {
  vi.resetModules();
  route = await import('./notifications');
});

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

interface HostSetup {
  granted?: unknown;
  store?: boolean | 'fails';
  storeNotify?: 'fails';
  request?: unknown;
  permissionFails?: boolean;
}

function host(setup: HostSetup = {}): FakeHost {
  const fake = new FakeHost().install();
  fake.handle('plugin:notification|is_permission_granted', () => {
    if (setup.permissionFails) throw 'notification component unavailable';
    return 'granted' in setup ? setup.granted : true;
  });
  fake.handle('plugin:notification|request_permission', () => setup.request ?? 'granted');
  fake.handle('microsoft_store', () => {
    if (setup.store === 'fails') throw 'no answer';
    return setup.store ?? false;
  });
  fake.handle('store_notify', () => {
    if (setup.storeNotify === 'fails') throw 'not running from a package';
    return null;
  });
  fake.handle('plugin:notification|notify', () => null);
  fake.handle('reminder_sound', () => null);
  return fake;
}

describe('sendSystemNotification', () => {
  it('on a plain install, notifies with the sound name and then asks for the reminder sound', async () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: WINDOWS_UA });
    const fake = host();
    await expect(route.sendSystemNotification('Call Anna', 'Today 14:00')).resolves.toBe(true);
    await settle();
    expect(fake.calls.map((c) => c.cmd)).toEqual([
      'plugin:notification|is_permission_granted',
      'microsoft_store',
      'plugin:notification|notify',
      'reminder_sound',
    ]);
    expect(fake.callsOf('plugin:notification|notify')[0].args).toEqual({
      options: { title: 'Call Anna', body: 'Today 14:00', sound: 'Default' },
    });
  });

  it('on a store install, raises one store toast and nothing else', async () => {
    const fake = host({ store: true });
    await expect(route.sendSystemNotification('Call Anna', 'Today 14:00')).resolves.toBe(true);
    await settle();
    expect(fake.callsOf('store_notify').map((c) => c.args)).toEqual([{ title: 'Call Anna', body: 'Today 14:00' }]);
    expect(fake.callsOf('plugin:notification|notify')).toHaveLength(0);
    expect(fake.callsOf('reminder_sound')).toHaveLength(0);
  });

  it.each<[string, HostSetup, boolean]>([
    ['permission answered false', { granted: false }, false],
    ['permission answered null', { granted: null }, false],
    ['permission answered "true"', { granted: 'true' }, false],
    ['the permission question failing', { permissionFails: true }, false],
    ['store_notify refusing', { store: true, storeNotify: 'fails' }, true],
  ])('answers false after %s, and tries no other route', async (_name, setup, storeAsked) => {
    const fake = host(setup);
    await expect(route.sendSystemNotification('t', 'b')).resolves.toBe(false);
    await settle();
    expect(fake.callsOf('plugin:notification|notify')).toHaveLength(0);
    expect(fake.callsOf('reminder_sound')).toHaveLength(0);
    expect(fake.callsOf('store_notify')).toHaveLength(storeAsked ? 1 : 0);
  });

  it('takes a failed store question as a plain install', async () => {
    const fake = host({ store: 'fails' });
    await expect(route.sendSystemNotification('t', 'b')).resolves.toBe(true);
    expect(fake.callsOf('plugin:notification|notify')).toHaveLength(1);
  });

  it('answers true although the notify and sound calls fail later', async () => {
    const fake = host();
    fake.handle('plugin:notification|notify', () => {
      throw 'dbus down';
    });
    fake.handle('reminder_sound', () => {
      throw 'no sound';
    });
    await expect(route.sendSystemNotification('t', 'b')).resolves.toBe(true);
    await settle();
  });

  it('asks the store question once for notifications sent together, and holds the answer', async () => {
    const fake = host({ store: true });
    let answer!: (value: boolean) => void;
    fake.handle('microsoft_store', () => new Promise<boolean>((resolve) => (answer = resolve)));
    const first = route.sendSystemNotification('a', '1');
    const second = route.sendSystemNotification('b', '2');
    await vi.waitFor(() => expect(fake.callsOf('plugin:notification|is_permission_granted')).toHaveLength(2));
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    await settle();
    answer(true);
    await expect(Promise.all([first, second])).resolves.toEqual([true, true]);
    await route.sendSystemNotification('c', '3');
    expect(fake.callsOf('microsoft_store')).toHaveLength(1);
    expect(fake.callsOf('store_notify')).toHaveLength(3);
  });
});

describe('permission', () => {
  it.each<[HostSetup, string | null, string | null, number]>([
    [{ granted: true }, 'granted', 'granted', 0],
    [{ granted: false, request: 'granted' }, 'default', 'granted', 1],
    [{ granted: false, request: 'denied' }, 'default', 'denied', 1],
    [{ granted: false, request: 'default' }, 'default', 'denied', 1],
    [{ granted: null, request: 'prompt' }, 'default', 'denied', 1],
    [{ permissionFails: true }, null, null, 0],
  ])('host %j: state %j, asking gives %j after %i request(s)', async (setup, state, asked, requests) => {
    const fake = host(setup);
    await expect(route.notificationPermissionState()).resolves.toBe(state);
    await expect(route.notificationPermission()).resolves.toBe(asked);
    expect(fake.callsOf('plugin:notification|request_permission')).toHaveLength(requests);
  });

  it('answers null when the request itself fails', async () => {
    const fake = host({ granted: false });
    fake.handle('plugin:notification|request_permission', () => {
      throw 'refused';
    });
    await expect(route.notificationPermission()).resolves.toBeNull();
  });
});

describe('on the web', () => {
  it('every function answers without a host', async () => {
    await expect(route.sendSystemNotification('t', 'b')).resolves.toBe(false);
    await expect(route.notificationPermissionState()).resolves.toBeNull();
    await expect(route.notificationPermission()).resolves.toBeNull();
  });

  it('calls nothing of the host and loads none of its bindings', async () => {
    const invoke = vi.fn(() => Promise.reject(new Error('no host')));
    const loadNotification = vi.fn(() => Promise.reject(new Error('no host')));
    vi.resetModules();
    vi.doMock('./host/invoke', () => ({ invoke }));
    vi.doMock('./host/components/loaders', async (original) => ({ ...(await original<object>()), loadNotification }));
    try {
      const web = await import('./notifications');
      await expect(web.sendSystemNotification('t', 'b')).resolves.toBe(false);
      await expect(web.notificationPermissionState()).resolves.toBeNull();
      await expect(web.notificationPermission()).resolves.toBeNull();
      await settle();
      expect(invoke).not.toHaveBeenCalled();
      expect(loadNotification).not.toHaveBeenCalled();
    } finally {
      vi.doUnmock('./host/invoke');
      vi.doUnmock('./host/components/loaders');
    }
  });
});

describe('notificationSoundName', () => {
  it.each([
    [WINDOWS_UA, 'Default'],
    [LINUX_UA, 'Glass'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Glass'],
    ['', 'Glass'],
  ])('for %j is %s', (userAgent, name) => {
    vi.stubGlobal('navigator', { ...navigator, userAgent });
    expect(route.notificationSoundName()).toBe(name);
  });
});
