/** The object the host injects into each of its pages before the page's own scripts run. */
export interface HostInternals {
  invoke(cmd: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  transformCallback(fn: (value: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, value: unknown): void;
  readonly metadata: { readonly currentWindow: { readonly label: string } };
  readonly platform: string;
}

declare global {
  interface Window {
    __LUMIVANE_INTERNALS__?: HostInternals;
  }
}

/** The host's internals, or null on the web. Looked up on every call: nothing is cached. */
export function getInternals(): HostInternals | null {
  if (typeof window === 'undefined') return null;
  return window.__LUMIVANE_INTERNALS__ ?? null;
}
