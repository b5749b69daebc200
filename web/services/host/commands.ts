/**
 * Every command the web application may send to the host, with its argument record and its answer.
 * A renamed or reshaped command fails to compile at every caller.
 */
export interface HostCommands {
  // The host's own commands.
  page_ready: { args: undefined; result: null };
  set_app_icon: { args: { png: number[]; isDefault: boolean }; result: null };
  store_notify: { args: { title: string; body: string }; result: null };
  reminder_sound: { args: undefined; result: null };
  managed_install: { args: undefined; result: boolean };
  microsoft_store: { args: undefined; result: boolean };
  system_languages: { args: undefined; result: string[] };
  open_outside: { args: { target: string }; result: null };
  export_pdf: { args: { html: string; path: string }; result: null };
  set_menu_bar: { args: { on: boolean; labels: { open: string; quit: string; tooltip: string } }; result: null };
  menu_bar_count: { args: { tooltip: string }; result: null };
  menu_bar_hide: { args: undefined; result: null };
  menu_bar_open_main: { args: undefined; result: null };

  // Events.
  'plugin:event|listen': { args: { event: string; handler: number; target?: EventTarget }; result: number };
  'plugin:event|unlisten': { args: { event: string; eventId: number }; result: null };
  'plugin:event|emit': { args: { event: string; payload?: unknown }; result: null };
  'plugin:event|emit_to': { args: { target: string; event: string; payload?: unknown }; result: null };

  // Host components.
  'plugin:app|version': { args: undefined; result: string };
  'plugin:opener|open_url': { args: { url: string }; result: null };
  'plugin:opener|open_path': { args: { path: string }; result: null };
  'plugin:deep-link|get_current': { args: undefined; result: string[] | null };
  'plugin:process|restart': { args: undefined; result: null };
  'plugin:notification|is_permission_granted': { args: undefined; result: boolean | null };
  'plugin:notification|request_permission': { args: undefined; result: 'granted' | 'denied' | 'default' };
  'plugin:notification|notify': { args: { options: NotifyOptions }; result: null };
  'plugin:dialog|save': { args: { options: SaveDialogOptions }; result: string | null };
  'plugin:dialog|open': { args: { options: OpenDialogOptions }; result: string | string[] | null };
  'plugin:fs|exists': { args: { path: string; options?: FsOptions }; result: boolean };
  'plugin:fs|mkdir': { args: { path: string; options?: FsOptions & { recursive?: boolean } }; result: null };
  'plugin:fs|write_file': { args: Uint8Array; result: null };
  'plugin:path|resolve_directory': { args: { directory: number; path?: string | null }; result: string };
  'plugin:path|join': { args: { paths: string[] }; result: string };
  'plugin:updater|check': { args: { timeout?: number }; result: UpdateMetadata | null };
  'plugin:updater|download_and_install': { args: { rid: number; onEvent: number }; result: null };
}

export interface EventTarget {
  kind: 'Any' | 'AnyLabel' | 'Window' | 'Webview' | 'WebviewWindow' | 'App';
  label?: string;
}

export interface NotifyOptions {
  title: string;
  body?: string;
  sound?: string;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  /** With directory: admits everything below the chosen folder, not only its entries. */
  recursive?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface FsOptions {
  baseDir?: number;
}

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
}

export type HostCommand = keyof HostCommands;
export type CommandArgs<C extends HostCommand> = HostCommands[C]['args'];
export type CommandResult<C extends HostCommand> = HostCommands[C]['result'];
