import { isValidId } from '../core/ids';
import { t } from '../core/i18n';
import { safeFileName } from '../core/file-names';
import type { Attachment } from '../core/model';
import { showToast } from './ui-store';
import { loadDialog, loadFs, loadPath } from './host/components/loaders';
import { BASE_DIRECTORY } from './host/components/base-directory';
import { exportPdf, hostPlatform, isApplePlatform, isDesktopHost, openPath } from './host';

const DOWNLOAD_URL_MS = 1_000;
const PRINT_FRAME_WAIT_MS = 80;
const PRINT_FRAME_MS = 120_000;
const EXPORTS_FOLDER = 'exports';
const OPENED_FOLDER = 'opened';
const PDF_MAGIC = '%PDF-';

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
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_MS);
  return true;
}

/** Saves text as UTF-8 (without a byte-order mark) through `saveBytesFile`. */
export function saveTextFile(name: string, text: string, type?: string): Promise<boolean> {
  return saveBytesFile(name, new TextEncoder().encode(text), type);
}

/** Where `exportToFolder` writes, and how. */
export interface FolderTarget {
  /** The chosen folder's full path (desktop) or name (web picker); null for one download per file. */
  where: string | null;
  /** True only when every file is downloaded on its own. */
  oneByOne: boolean;
  /** Writes bytes under the folders named by all parts but the last, into the file named by the last. */
  write(parts: string[], bytes: Uint8Array): Promise<void>;
}

// Enough of the web's directory picker for what the export needs.
interface DirectoryHandle {
  name: string;
  getDirectoryHandle(name: string, options: { create: boolean }): Promise<DirectoryHandle>;
  getFileHandle(name: string, options: { create: boolean }): Promise<{
    createWritable(): Promise<{ write(data: Uint8Array): Promise<void>; close(): Promise<void> }>;
  }>;
}
type DirectoryPicker = (options: { mode: 'readwrite'; startIn: 'downloads' }) => Promise<DirectoryHandle>;

function splitParts(parts: string[]): { folders: string[]; file: string } {
  if (parts.length === 0) throw new Error('a write into the chosen folder needs a file name');
  return { folders: parts.slice(0, -1).map((p) => safeFileName(p)), file: safeFileName(parts[parts.length - 1]) };
}

/**
 * Lets the user pick a folder and returns a target that writes files below it; null when the user
 * cancels. Every part of a written path is made safe, so no write leaves the chosen folder.
 */
export async function exportToFolder(title: string): Promise<FolderTarget | null> {
  if (isDesktopHost()) {
    const chosen = await (await loadDialog()).open({ directory: true, multiple: false, recursive: true, title });
    if (!chosen || Array.isArray(chosen)) return null;
    const base = chosen;
    // Only a Windows host takes a backslash for a separator; elsewhere it is a character of a name.
    const separator = hostPlatform() === 'windows' && base.includes('\\') ? '\\' : '/';
    const under = (names: string[]) =>
      names.reduce((path, name) => (path.endsWith(separator) ? path : path + separator) + name, base);
    return {
      where: base,
      oneByOne: false,
      async write(parts, bytes) {
        const { folders, file } = splitParts(parts);
        const fs = await loadFs();
        const folder = under(folders);
        if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
        await fs.writeFile(under([...folders, file]), bytes);
      },
    };
  }
  const picker = (window as { showDirectoryPicker?: DirectoryPicker }).showDirectoryPicker;
  if (typeof picker === 'function') {
    let root: DirectoryHandle;
    try {
      root = await picker.call(window, { mode: 'readwrite', startIn: 'downloads' });
    } catch {
      return null;
    }
    return {
      where: root.name,
      oneByOne: false,
      async write(parts, bytes) {
        const { folders, file } = splitParts(parts);
        let folder = root;
        for (const name of folders) folder = await folder.getDirectoryHandle(name, { create: true });
        const writable = await (await folder.getFileHandle(file, { create: true })).createWritable();
        await writable.write(bytes.slice());
        await writable.close();
      },
    };
  }
  return {
    where: null,
    oneByOne: true,
    async write(parts, bytes) {
      const { folders, file } = splitParts(parts);
      await saveBytesFile([...folders, file].join(' \u2013 '), bytes);
    },
  };
}

/** Puts text on the clipboard; true when it got there. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // refused or not offered: the older way below
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
  try {
    document.body.appendChild(area);
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

/**
 * Hands an HTML document over to become a PDF: on the desktop host of an Apple platform the host
 * renders it to a file the user picks; everywhere else it is printed (`printHtml`).
 */
export async function exportAsPdf(pdfName: string, htmlName: string, html: string): Promise<boolean> {
  if (!(isDesktopHost() && isApplePlatform())) return printHtml(htmlName, html);
  const path = await (await loadDialog()).save({ defaultPath: pdfName, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  if (!path) return false;
  try {
    await exportPdf(html, path);
  } catch (error) {
    console.error('review export: PDF', error);
    showToast(t('review.exportFailed'));
    return false;
  }
  showToast(t('review.exportSaved', { name: path.split(/[\\/]/).pop() ?? path }));
  return true;
}

/**
 * Prints an HTML document: inside the desktop host it is written to the cache folder "exports" and
 * opened in the default program for HTML; on the web it goes to a hidden frame's print dialog.
 */
export async function printHtml(htmlName: string, html: string): Promise<boolean> {
  if (isDesktopHost()) {
    const [path, fs] = await Promise.all([loadPath(), loadFs()]);
    const folder = await path.join(await path.resolveDirectory(BASE_DIRECTORY.AppCache), EXPORTS_FOLDER);
    if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
    // Callers build safe names already; made safe again so that no name can leave the folder.
    const file = await path.join(folder, safeFileName(htmlName, 'export.html'));
    await fs.writeFile(file, new TextEncoder().encode(html));
    await openPath(file, 'path');
    showToast(t('review.exportOpenedInBrowser'));
    return true;
  }
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.title = 'print';
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';
  document.body.appendChild(frame);
  const view = frame.contentWindow;
  if (!view) {
    frame.remove();
    return false;
  }
  const doc = view.document;
  doc.open();
  doc.write(html);
  doc.close();
  await new Promise((resolve) => setTimeout(resolve, PRINT_FRAME_WAIT_MS));
  let removed = false;
  const remove = () => {
    if (removed) return;
    removed = true;
    clearTimeout(timer);
    frame.remove();
  };
  const timer = setTimeout(remove, PRINT_FRAME_MS);
  view.addEventListener('afterprint', remove, { once: true });
  try {
    view.focus();
    view.print();
  } catch {
    remove();
    return false;
  }
  return true;
}

/** Whether the bytes begin as a PDF file does. */
export function startsAsPdf(bytes: Uint8Array): boolean {
  if (bytes.length < PDF_MAGIC.length) return false;
  for (let i = 0; i < PDF_MAGIC.length; i++) if (bytes[i] !== PDF_MAGIC.charCodeAt(i)) return false;
  return true;
}

/**
 * Inside the desktop host: writes a PDF attachment to the cache folder "opened" and opens it in the
 * default PDF program. False, with nothing written, when the bytes are not a PDF: the caller then
 * offers to save them instead.
 */
export async function openPdfFile(attachment: Attachment, bytes: Uint8Array): Promise<boolean> {
  // The id names the file; one that is not an id could name a path elsewhere.
  if (!isValidId(attachment.id)) throw new Error(`not an attachment id: ${JSON.stringify(attachment.id)}`);
  const fs = await loadFs();
  const inCache = { baseDir: BASE_DIRECTORY.AppCache };
  if (!(await fs.exists(OPENED_FOLDER, inCache))) await fs.mkdir(OPENED_FOLDER, { ...inCache, recursive: true });
  if (!startsAsPdf(bytes)) return false;
  const name = `${attachment.id}.pdf`;
  await fs.writeFile(`${OPENED_FOLDER}/${name}`, bytes, inCache);
  const path = await loadPath();
  await openPath(await path.join(await path.resolveDirectory(BASE_DIRECTORY.AppCache), OPENED_FOLDER, name), 'path');
  return true;
}
