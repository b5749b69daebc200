import type { PageScript } from './opening';

const text = (value: unknown): string => (value === undefined ? '' : String(value));

/**
 * alert() becomes a message box; confirm() a two-button box whose answer arrives as a promise.
 * Both go through "message", the dialog command that the main window's set grants.
 */
export const dialogScript: PageScript = (page, internals) => {
  page.alert = (message?: unknown) => {
    internals.invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  // The page's own confirm() answers at once; the host's box can only answer later.
  (page as unknown as { confirm: (message?: unknown) => Promise<unknown> }).confirm = (message?: unknown) =>
    internals.invoke('plugin:dialog|message', { message: text(message), okLabel: 'OK', cancelLabel: 'Cancel' });
};
