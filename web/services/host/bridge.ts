import { invoke } from './invoke';
import { getInternals } from './internals';

/** True exactly when the host's internals are present on this page; asked afresh each time. */
export function isDesktopHost(): boolean {
  return getInternals() !== null;
}

function isEditable(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return !!el?.closest('input, textarea, [contenteditable="true"]');
}

function onContextMenu(event: Event): void {
  if (event.defaultPrevented) return; // one of our own menus took it
  if (isEditable(event.target)) return;
  const selection = window.getSelection();
  if (selection && !selection.isCollapsed && selection.toString().trim() !== '') return;
  event.preventDefault();
}

function onKeyDown(event: KeyboardEvent): void {
  const reload =
    event.key === 'F5' || ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'r');
  if (reload) event.preventDefault();
}

/**
 * Inside the host, keeps the webview's own menu to text fields and selected text and stops the
 * reload keys, which would throw away unsaved state. Does nothing on the web.
 */
export function blockContextMenu(): void {
  if (!isDesktopHost()) return;
  document.addEventListener('contextmenu', onContextMenu);
  window.addEventListener('keydown', onKeyDown);
}

/** Tells the host, in the next animation frame, that the main page has drawn. Never fails. */
export function reportPageReady(): void {
  if (!isDesktopHost()) return;
  requestAnimationFrame(() => {
    invoke('page_ready').catch(() => {});
  });
}
