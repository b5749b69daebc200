import type { MenuBarCommand } from '../core/menu-bar/feed';
import { emit } from '../services/host/events';
import { invoke } from '../services/host/invoke';

/** Sends a command to the main window; the panel shows no error of its own. */
export async function sendPanelCommand(command: MenuBarCommand): Promise<void> {
  try {
    await emit('menubar:cmd', command);
  } catch {
    // the next feed shows what the main window did
  }
}

/** Hides the panel window. */
export async function hidePanel(): Promise<void> {
  try {
    await invoke('menu_bar_hide');
  } catch {
    // nothing to do about a panel that cannot be hidden
  }
}

/** Takes the main window's theme and language over onto this page: set or overwrite, never remove. */
export function applyFeedTheme(theme: { mode: string; vars: Record<string, string> }, lang: string, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', theme.mode);
  root.style.colorScheme = theme.mode;
  for (const [name, value] of Object.entries(theme.vars)) if (name.startsWith('--')) root.style.setProperty(name, value);
  root.setAttribute('lang', lang);
}
