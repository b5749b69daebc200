import type { PageScript } from './opening';

const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

/** The link nearest to where the click landed, looking out through the event's path. */
function nearestLink(event: Event): HTMLAnchorElement | null {
  const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
  for (const node of path as Partial<HTMLAnchorElement>[]) {
    if (node && typeof node.tagName === 'string' && node.tagName.toUpperCase() === 'A' && node.href)
      return node as HTMLAnchorElement;
  }
  return null;
}

/**
 * A click that would leave the page for the web, mail or a telephone goes to the system's
 * handler instead, when the link opens a new window (target "_blank", Ctrl or Shift held).
 */
export const openerScript: PageScript = (page, internals) => {
  page.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = nearestLink(event);
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url: URL;
    try {
      url = new URL(link.href, page.location.href);
    } catch {
      return;
    }
    if (!SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    internals.invoke('plugin:opener|open_url', { url: url.href }).catch((e: unknown) => console.error(e));
  });
};
