import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakePage } from './fake-page';
import { notificationScript } from './notification';

interface Stand {
  new (title: unknown, options?: unknown): { title: string; body: string; close(): void };
  requestPermission(callback?: unknown): Promise<string>;
  readonly permission: string;
}

function loaded(answer?: Parameters<typeof fakePage>[0]) {
  const fake = fakePage(answer);
  notificationScript(fake.page, fake.page.__LUMIVANE_INTERNALS__!);
  return { ...fake, Notification: fake.page.Notification as unknown as Stand };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the notification page script', () => {
  it('takes the place of the page Notification, which the page may still replace', () => {
    const { page } = loaded();
    const descriptor = Object.getOwnPropertyDescriptor(page, 'Notification');
    expect(descriptor).toMatchObject({ writable: true, configurable: true });
  });

  it('reads "denied" until the page asks, and asks nothing at load', () => {
    const { Notification, calls } = loaded();
    expect(Notification.permission).toBe('denied');
    expect(calls).toEqual([]);
    expect(Object.getOwnPropertyDescriptor(Notification, 'permission')?.configurable).toBe(false);
  });

  it.each([
    ['granted', 'granted'],
    ['default', 'default'],
    ['denied', 'denied'],
    ['an unknown answer', 'denied'],
    [null, 'denied'],
  ])('takes the answer %s as %s', async (answer, permission) => {
    const { Notification, calls } = loaded(() => Promise.resolve(answer));
    const callback = vi.fn();
    await expect(Notification.requestPermission(callback)).resolves.toBe(permission);
    expect(callback).toHaveBeenCalledWith(permission);
    expect(Notification.permission).toBe(permission);
    expect(calls).toEqual([{ cmd: 'plugin:notification|request_permission', args: undefined }]);
  });

  it('asks without a callback, or with something that is not one', async () => {
    const { Notification } = loaded(() => Promise.resolve('granted'));
    await expect(Notification.requestPermission()).resolves.toBe('granted');
    await expect(Notification.requestPermission('not a function')).resolves.toBe('granted');
  });

  it.each([
    ['a body', { body: 'Pay rent' }, { title: 'Due', body: 'Pay rent' }],
    ['no options', undefined, { title: 'Due', body: '' }],
    ['null options', null, { title: 'Due', body: '' }],
    ['an icon and a sound', { icon: 'bell.png', sound: 'ding' }, { title: 'Due', body: '', icon: 'bell.png', sound: 'ding' }],
    ['values that are not texts', { body: 5, icon: 0 }, { title: 'Due', body: '5', icon: '0' }],
  ])('sends a notification with %s', (_name, options, sent) => {
    const { Notification, calls } = loaded();
    const shown = new Notification('Due', options);
    expect(shown).toMatchObject({ title: 'Due', body: sent.body });
    expect(() => shown.close()).not.toThrow();
    expect(calls).toEqual([{ cmd: 'plugin:notification|notify', args: { options: sent } }]);
  });

  it('reports a notification the host refused on the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { Notification } = loaded(() => Promise.reject(new Error('not allowed')));
    new Notification('Due');
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith(new Error('not allowed')));
  });
});
