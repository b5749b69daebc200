import { safeFileName } from '../core/file-names';
import { loadDialog, loadFs } from './components/loaders';
import { isDesktopHost } from './host';

/**
 * Saves bytes under a name: inside the desktop host through a save dialog (false when the user
 * cancels), on the web as a download (always true). The type matters only for the download.
 * Host errors reach the caller.
 */
export async function saveBytesFile(
  name: string,
  bytes: Uint8Array,
  type = 'application/octet-stream',
): Promise<boolean> {
  const safe = safeFileName(name);
  if (isDesktopHost()) {
    const path = await (await loadDialog()).save({ defaultPath: safe });
    if (!path) return false;
    await (await loadFs()).writeFile(path, bytes);
    return true;
  }
  // A copy, so that later changes to the caller's array cannot reach the download.
  const url = URL.createObjectURL(new Blob([bytes.slice()], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = safe;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1_000);
  return true;
}

/** Saves text as UTF-8 (without a byte-order mark) through `saveBytesFile`. */
export function saveTextFile(name: string, text: string, type?: string): Promise<boolean> {
  return saveBytesFile(name, new TextEncoder().encode(text), type);
}
