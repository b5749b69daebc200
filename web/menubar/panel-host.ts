import type { MenuBarCommand } from '../core/menu-bar/feed';
import { emitMenuBar, hideMenuBarPanel } from '../services/host/menu-bar';

/** Sends a command to the main window; the panel shows no error of its own. */
export async function sendPanelCommand(command: MenuBarCommand): Promise<void> {
  try {
    await emitMenuBar('command', command);
  } catch {
    // the next feed shows what the main window did
  }
}

/** Hides the panel window. */
export async function hidePanel(): Promise<void> {
  try {
    await hideMenuBarPanel();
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
