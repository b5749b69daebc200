import type { CommandArgs } from './commands';
import { emit, listen, type UnlistenFn } from './events';
import { invoke } from './invoke';

// The menu bar's commands and the events between the main page, the panel and the host.

export type MenuBarLabels = CommandArgs<'set_menu_bar'>['labels'];

/** The events of the menu bar, by what they carry. */
export const MENU_BAR_EVENTS = {
  /** A command from the panel to the main page. */
  command: 'menubar:cmd',
  /** The host hid the main window while the menu bar keeps the program running. */
  hidden: 'menubar:hidden',
  /** The main page's feed for the panel. */
  feed: 'menubar:feed',
  /** The main page's answer to the panel's quick add. */
  added: 'menubar:added',
  /** The host showed the panel. */
  shown: 'menubar:shown',
} as const;

export type MenuBarEvent = keyof typeof MENU_BAR_EVENTS;

/** Listens for one menu-bar event; the handler gets the payload as it came (outside input). */
export function listenMenuBar(event: MenuBarEvent, handler: (payload: unknown) => void): Promise<UnlistenFn> {
  return listen<unknown>(MENU_BAR_EVENTS[event], (e) => handler(e?.payload));
}

/** Sends a menu-bar event to every window's page. */
export function emitMenuBar(event: MenuBarEvent, payload: unknown): Promise<void> {
  return emit(MENU_BAR_EVENTS[event], payload);
}

/** Turns the tray icon on or off, with its texts; the tooltip starts again from the labels'. */
export function setMenuBar(on: boolean, labels: MenuBarLabels): Promise<null> {
  return invoke('set_menu_bar', { on, labels });
}

/** Sets the tray's tooltip to what is left today. */
export function setMenuBarCount(tooltip: string): Promise<null> {
  return invoke('menu_bar_count', { tooltip });
}

/** Hides the panel window. */
export function hideMenuBarPanel(): Promise<null> {
  return invoke('menu_bar_hide');
}

/** Brings the main window up from the panel. */
export function openMainFromMenuBar(): Promise<null> {
  return invoke('menu_bar_open_main');
}
