import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';
import type { UpdateMetadata } from './host/commands';

type Updater = typeof import('./updater');
type Ui = typeof import('./ui-store');
let updater: Updater;
let ui: Ui;

// The module's flags live as long as the page: every test gets a fresh page's modules.
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date('2026-12-01T09:00:00Z'));
  vi.resetModules();
  updater = await import('./updater');
  ui = await import('./ui-store');
});

// The handlers live as long as the page; a test's page ends with the test.
const added: Array<[EventTarget, string, EventListenerOrEventListenerObject]> = [];
beforeEach(() => {
  for (const target of [window, document] as EventTarget[]) {
    const add = target.addEventListener.bind(target);
    vi.spyOn(target, 'addEventListener').mockImplementation((type, listener, options) => {
      if (listener) added.push([target, type, listener]);
      add(type, listener, options);
    });
  }
});

afterEach(() => {
  for (const [target, type, listener] of added.splice(0)) target.removeEventListener(type, listener);
  vi.restoreAllMocks();
  FakeHost.uninstall();
  vi.useRealTimers();
});

/** Lets awaited host answers and dynamic imports run. */
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await vi.dynamicImportSettled();
    await vi.advanceTimersByTimeAsync(0);
  }
}

const update = (version: string, rid = 1): UpdateMetadata => ({ rid, currentVersion: '1.5.3', version });

interface HostSetup {
  managed?: boolean | 'fails';
  store?: boolean | 'fails';
  /** Answers of successive checks: an update's version, null for none, or an Error to fail. */
  checks?: Array<string | null | Error>;
  install?: Array<'ok' | string>;
  restart?: Array<'ok' | string>;
}

function host(setup: HostSetup = {}) {
  const fake = new FakeHost().install();
  const checks = [...(setup.checks ?? [])];
  const installs = [...(setup.install ?? [])];
  const restarts = [...(setup.restart ?? [])];
  let rid = 1;
  fake.handle('managed_install', () => {
    if (setup.managed === 'fails') throw 'no answer';
    return setup.managed ?? false;
  });
  fake.handle('microsoft_store', () => {
    if (setup.store === 'fails') throw 'no answer';
    return setup.store ?? false;
  });
  fake.handle('plugin:app|version', () => '1.5.3');
  fake.handle('plugin:updater|check', () => {
    const next = checks.length > 1 ? checks.shift()! : checks[0];
    if (next instanceof Error) throw next.message;
    return next ? update(next, rid++) : null;
  });
  fake.handle('plugin:updater|download_and_install', () => {
    const next = installs.length > 1 ? installs.shift()! : (installs[0] ?? 'ok');
    if (next !== 'ok') throw next;
    return null;
  });
  fake.handle('plugin:process|restart', () => {
    const next = restarts.length > 1 ? restarts.shift()! : (restarts[0] ?? 'ok');
    if (next !== 'ok') throw next;
    return null;
  });
  return fake;
}

const state = () => updater.updaterStore.getState();
const toast = () => ui.uiStore.getState().toast;
/** Presses the toast's action as the toast component does: run it, then dismiss the toast. */
function pressToastAction() {
  const action = toast()!.action!;
  action.run();
  ui.uiStore.getState().dismissToast();
}

describe('outside the desktop host', () => {
  it('starts no timer, calls nothing and checks nothing', async () => {
    updater.startUpdater();
    expect(vi.getTimerCount()).toBe(0);
    await updater.checkForUpdate(true);
    expect(state().status).toBe('idle');
  });
});

describe('the check loop', () => {
  it('reads the installed version, checks 4 s after start and announces what it finds', async () => {
    const fake = host({ checks: ['1.6.0'] });
    updater.startUpdater();
    await settle();
    expect(state().installed).toBe('1.5.3');
    await vi.advanceTimersByTimeAsync(3_999);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(state()).toMatchObject({ status: 'available', version: '1.6.0', error: null });
    expect(toast()).toMatchObject({ text: 'Lumivane 1.6.0 is available', sticky: true });
    expect(toast()!.action!.label).toBe('Update and restart');
  });

  it('checks every six hours, and on focus only when the last check is more than an hour old', async () => {
    const fake = host({ checks: [null] });
    updater.startUpdater();
    await vi.advanceTimersByTimeAsync(4_000);
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(state().status).toBe('upToDate');

    await vi.advanceTimersByTimeAsync(3_600_000);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(2);

    await vi.advanceTimersByTimeAsync(21_600_000 - 3_600_001 - 4_000);
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(3);
  });

  it('runs a check at once on a focus within the first 4 s', async () => {
    const fake = host({ checks: [null] });
    updater.startUpdater();
    await vi.advanceTimersByTimeAsync(1_000);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3_000);
    await settle();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(2);
  });

  it('announces a dismissed update again on focus when no other toast is shown', async () => {
    host({ checks: ['1.6.0'] });
    updater.startUpdater();
    await vi.advanceTimersByTimeAsync(4_000);
    await settle();
    ui.uiStore.getState().dismissToast();
    window.dispatchEvent(new Event('focus'));
    expect(toast()?.text).toBe('Lumivane 1.6.0 is available');

    ui.uiStore.getState().showToast('Added "Milk"', null, true);
    window.dispatchEvent(new Event('focus'));
    expect(toast()?.text).toBe('Added "Milk"');
  });
});

describe('checkForUpdate', () => {
  it.each<[string, Array<string | null | Error>, boolean, Partial<ReturnType<typeof state>>, string | null]>([
    ['a silent check finds nothing', [null], false, { status: 'upToDate', version: null, error: null }, null],
    ['a silent check finds an update', ['1.6.0'], false, { status: 'available', version: '1.6.0' }, 'Lumivane 1.6.0 is available'],
    ['a manual check finds an update', ['1.6.0'], true, { status: 'available', version: '1.6.0' }, null],
    ['a manual check fails', [new Error('the server answered with status 500')], true,
      { status: 'failed', error: 'the server answered with status 500' }, null],
    ['a silent check fails', [new Error('offline')], false, { status: 'idle', version: null, error: null }, null],
  ])('%s', async (_name, checks, manual, expected, toastText) => {
    host({ checks });
    await updater.checkForUpdate(manual);
    expect(state()).toMatchObject(expected);
    expect(toast()?.text ?? null).toBe(toastText);
  });

  it('lets one of two calls made while the managed-install question is open reach the host', async () => {
    const fake = host({ checks: [null] });
    let answer!: (value: boolean) => void;
    fake.handle('managed_install', () => new Promise<boolean>((resolve) => (answer = resolve)));
    const first = updater.checkForUpdate();
    const second = updater.checkForUpdate(true);
    await settle();
    answer(false);
    await Promise.all([first, second]);
    await settle();
    expect(fake.callsOf('managed_install')).toHaveLength(1);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(state().status).toBe('upToDate');
  });

  it('takes a new check once a managed install has been found', async () => {
    const fake = host({ managed: true });
    await Promise.all([updater.checkForUpdate(), updater.checkForUpdate(true)]);
    expect(fake.callsOf('microsoft_store')).toHaveLength(1);
    await updater.checkForUpdate(true);
    expect(fake.callsOf('microsoft_store')).toHaveLength(2);
    expect(state().status).toBe('managed');
  });

  it('shows "checking" while a manual check runs and drops a second request', async () => {
    const fake = host();
    let answer!: (value: UpdateMetadata | null) => void;
    fake.handle('plugin:updater|check', () => new Promise((resolve) => (answer = resolve)));
    const first = updater.checkForUpdate(true);
    await settle();
    expect(state()).toMatchObject({ status: 'checking', error: null });
    await updater.checkForUpdate(true);
    await updater.checkForUpdate();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    answer(null);
    await first;
    expect(state().status).toBe('upToDate');
  });

  it('keeps the status and the pending update when a silent check fails', async () => {
    const fake = host({ checks: [new Error('first'), '1.6.0', new Error('offline')] });
    await updater.checkForUpdate(true);
    expect(state()).toMatchObject({ status: 'failed', error: 'first' });
    await updater.checkForUpdate(true);
    expect(state()).toMatchObject({ status: 'available', version: '1.6.0', error: null });
    await updater.checkForUpdate();
    expect(state()).toMatchObject({ status: 'available', version: '1.6.0' });
    // The pending update is still there to install.
    await updater.installUpdate();
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(1);
  });

  it('turns "failed" into "upToDate" when a silent check finds nothing', async () => {
    host({ checks: [new Error('offline'), null] });
    await updater.checkForUpdate(true);
    expect(state().status).toBe('failed');
    await updater.checkForUpdate();
    expect(state()).toMatchObject({ status: 'upToDate', error: null });
  });

  it('on a managed install never checks, asks managed_install once and microsoft_store each time', async () => {
    const fake = host({ managed: true, store: true });
    updater.startUpdater();
    await vi.advanceTimersByTimeAsync(4_000);
    await settle();
    expect(state()).toMatchObject({ status: 'managed', store: true, version: null, error: null });
    window.dispatchEvent(new Event('focus'));
    await settle();
    await updater.checkForUpdate(true);
    expect(fake.callsOf('managed_install')).toHaveLength(1);
    expect(fake.callsOf('microsoft_store')).toHaveLength(3);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(0);
    await updater.installUpdate();
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(0);
  });

  it.each<[string, HostSetup, Partial<ReturnType<typeof state>>, number]>([
    ['names the package manager when microsoft_store fails', { managed: true, store: 'fails' }, { status: 'managed', store: false }, 0],
    ['counts a failed managed_install as not managed', { managed: 'fails', checks: [null] }, { status: 'upToDate' }, 1],
  ])('%s', async (_name, setup, expected, checks) => {
    const fake = host(setup);
    await updater.checkForUpdate();
    await updater.checkForUpdate();
    expect(state()).toMatchObject(expected);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(checks * 2);
    expect(fake.callsOf('managed_install')).toHaveLength(1);
  });
});

describe('installUpdate', () => {
  it('shows the downloading toast after the announcement is dismissed, installs and restarts', async () => {
    const fake = host({ checks: ['1.6.0'] });
    await updater.checkForUpdate();
    pressToastAction();
    expect(state()).toMatchObject({ status: 'downloading', error: null });
    await settle();
    expect(toast()).toMatchObject({ text: 'Downloading update…', sticky: true, action: null });
    expect(fake.calls.map((c) => c.cmd).slice(-2)).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
    expect(fake.callsOf('plugin:updater|download_and_install')[0].args).toMatchObject({ rid: 1 });
    // Nothing starts while the program restarts.
    await updater.checkForUpdate(true);
    await updater.installUpdate();
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(1);
  });

  it('does nothing without a pending update', async () => {
    const fake = host({ checks: [null] });
    await updater.checkForUpdate();
    await updater.installUpdate();
    expect(state().status).toBe('upToDate');
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(0);
  });

  it('goes back to "available" with the text when the download fails, and tries again on request', async () => {
    const fake = host({ checks: ['1.6.0'], install: ['the update\'s signature does not match the package', 'ok'] });
    await updater.checkForUpdate(true);
    await updater.installUpdate();
    expect(state()).toMatchObject({ status: 'available', version: '1.6.0', error: "the update's signature does not match the package" });
    expect(toast()).toMatchObject({ text: "Update failed: the update's signature does not match the package", sticky: false });
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(0);
    await updater.installUpdate();
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(2);
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(1);
  });

  it('goes straight to the restart when the download already succeeded', async () => {
    const fake = host({ checks: ['1.6.0'], restart: ['cannot restart', 'ok'] });
    await updater.checkForUpdate(true);
    await updater.installUpdate();
    expect(state()).toMatchObject({ status: 'available', error: 'cannot restart' });
    expect(toast()?.text).toBe('Update failed: cannot restart');
    await updater.installUpdate();
    expect(toast()?.text).toBe('Update failed: cannot restart');
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(1);
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(2);
  });

  it.each<[string, string, number]>([
    ['keeps the download for a later check of the same version', '1.6.0', 1],
    ['downloads again when a later check offers another version', '1.7.0', 2],
  ])('%s', async (_name, later, downloads) => {
    const fake = host({ checks: ['1.6.0', later], restart: ['cannot restart', 'ok'] });
    await updater.checkForUpdate(true);
    await updater.installUpdate();
    await updater.checkForUpdate(true);
    await updater.installUpdate();
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(downloads);
  });

  it('drops a second install while one runs', async () => {
    const fake = host({ checks: ['1.6.0'] });
    let finish!: () => void;
    fake.handle('plugin:updater|download_and_install', () => new Promise<null>((resolve) => (finish = () => resolve(null))));
    await updater.checkForUpdate(true);
    const first = updater.installUpdate();
    await settle();
    await updater.installUpdate();
    updater.announceUpdate();
    expect(toast()?.text).toBe('Downloading update…');
    finish();
    await first;
    expect(fake.callsOf('plugin:updater|download_and_install')).toHaveLength(1);
  });

  it('uses the message of an error object as the failure text', async () => {
    const fake = host({ checks: ['1.6.0'] });
    fake.handle('plugin:updater|download_and_install', () => {
      throw new Error('disk full');
    });
    await updater.checkForUpdate(true);
    await updater.installUpdate();
    expect(state().error).toBe('disk full');
  });
});
