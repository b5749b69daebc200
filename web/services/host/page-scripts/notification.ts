import type { PageScript } from './opening';

type Permission = 'granted' | 'default' | 'denied';

interface HostNotificationOptions {
  body?: unknown;
  icon?: unknown;
  sound?: unknown;
}

interface HostNotification {
  title: string;
  body: string;
  close(): void;
}

interface HostNotificationClass {
  new (title: unknown, options?: HostNotificationOptions | null): HostNotification;
  prototype: HostNotification;
  requestPermission(callback?: unknown): Promise<Permission>;
  readonly permission: Permission;
}

/**
 * Stands in for the page's Notification: its permission reads "denied" until the page asks
 * through requestPermission; constructing one sends it through the component.
 */
export const notificationScript: PageScript = (page, internals) => {
  let permission: Permission = 'denied';

  const HostNotification = function (this: HostNotification, title: unknown, options?: HostNotificationOptions | null) {
    const given = options || {};
    this.title = String(title);
    this.body = given.body === undefined ? '' : String(given.body);
    const sent: Record<string, string> = { title: this.title, body: this.body };
    if (given.icon !== undefined) sent.icon = String(given.icon);
    if (given.sound !== undefined) sent.sound = String(given.sound);
    internals.invoke('plugin:notification|notify', { options: sent }).catch((e: unknown) => console.error(e));
  } as unknown as HostNotificationClass;

  HostNotification.prototype.close = () => {};
  HostNotification.requestPermission = (callback?: unknown) =>
    internals.invoke('plugin:notification|request_permission').then((state) => {
      permission = state === 'granted' ? 'granted' : state === 'default' ? 'default' : 'denied';
      if (typeof callback === 'function') callback(permission);
      return permission;
    });
  Object.defineProperty(HostNotification, 'permission', { get: () => permission, enumerable: true, configurable: false });
  Object.defineProperty(page, 'Notification', { value: HostNotification, writable: true, configurable: true });
};
