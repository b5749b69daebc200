import type { HostInternals } from '../internals';

/** What a page script is handed: the page's window and the host's internals. */
export type PageScript = (page: Window, internals: HostInternals) => void;

/**
 * Runs a script the host injects into its pages before their own. It does nothing in a page the
 * host did not give its internals to.
 */
export function runPageScript(script: PageScript, page: Window = window): void {
  const internals = page.__LUMIVANE_INTERNALS__;
  if (!internals) return;
  script(page, internals);
}
