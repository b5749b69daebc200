import { invoke } from './invoke';

// The program's own commands, beside the components: one binding each. Each rejects with the
// host's error as it comes, so that every caller decides what a failure means for it.

/** Makes a PNG the main window's icon; `isDefault` says it is the program's own. */
export function setAppIcon(png: number[], isDefault: boolean): Promise<null> {
  return invoke('set_app_icon', { png, isDefault });
}

/** Shows a notification under a store package's identity. */
export function storeNotify(title: string, body: string): Promise<null> {
  return invoke('store_notify', { title, body });
}

/** Plays the desktop's message sound. */
export function reminderSound(): Promise<null> {
  return invoke('reminder_sound');
}

/** Whether something other than this program keeps the install current. */
export function managedInstall(): Promise<boolean> {
  return invoke('managed_install');
}

/** Whether the program runs from a store package. */
export function microsoftStore(): Promise<boolean> {
  return invoke('microsoft_store');
}

/** The system's preferred languages, most preferred first. */
export function systemLanguages(): Promise<string[]> {
  return invoke('system_languages');
}

/** Renders an HTML document to a PDF file at `path`. */
export function exportPdf(html: string, path: string): Promise<null> {
  return invoke('export_pdf', { html, path });
}
