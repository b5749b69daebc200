import { inlineKind } from '../core/attachments';
import type { Attachment } from '../core/model';
import type { ApiClient } from './api-client';
import { api } from './auth';
import { openPdfFile, saveBytesFile, startsAsPdf } from './files';
import { isDesktopHost } from './host';
import { openKeyValue } from './snapshot-db';

export type AttachmentUnavailableReason = 'missing' | 'purged';

/** The server no longer holds the attachment's file: never stored there ("missing") or purged. */
export class AttachmentUnavailable extends Error {
  constructor(
    readonly attachmentId: string,
    readonly reason: AttachmentUnavailableReason,
  ) {
    super(`attachment ${attachmentId} is ${reason === 'missing' ? 'missing on the server' : 'purged'}`);
    this.name = 'AttachmentUnavailable';
  }
}

/** Where attachment bytes are kept on this device, by attachment id. */
export interface AttachmentCache {
  get(id: string): Promise<unknown>;
  set(id: string, bytes: Uint8Array): Promise<void>;
}

const PDF_OPEN_MS = 60_000;

let cache: AttachmentCache | null = null;
let client: Pick<ApiClient, 'getBytes'> = api;

function deviceCache(): AttachmentCache {
  return (cache ??= openKeyValue('lumivane.attachments'));
}

/** Replaces the device cache and the server client, for tests. */
export function useAttachmentSources(sources: { cache?: AttachmentCache; client?: Pick<ApiClient, 'getBytes'> }): void {
  if (sources.cache) cache = sources.cache;
  if (sources.client) client = sources.client;
}

function cachedBytes(value: unknown): Uint8Array | null {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return null;
}

/**
 * The attachment's bytes as the server holds them, nothing opened with a key: from this device's
 * cache, else from the server (and then cached).
 * Rejects with `AttachmentUnavailable` when the server no longer holds the file, else with the
 * server's error.
 */
export async function attachmentBytes(attachment: Attachment): Promise<Uint8Array> {
  let kept: Uint8Array | null = null;
  try {
    kept = cachedBytes(await deviceCache().get(attachment.id));
  } catch {
    // an unreadable cache only costs a download
  }
  if (kept) return kept;
  const result = await client.getBytes(`/files/${encodeURIComponent(attachment.id)}`);
  if (!result.ok) {
    if (result.error.status === 404) throw new AttachmentUnavailable(attachment.id, 'missing');
    if (result.error.status === 410) throw new AttachmentUnavailable(attachment.id, 'purged');
    throw result.error;
  }
  try {
    await deviceCache().set(attachment.id, result.value);
  } catch {
    // a full or closed cache does not stop the user from having the file
  }
  return result.value;
}

/** Saves the attachment under its name; false when the user cancelled the save dialog. */
export async function downloadAttachment(attachment: Attachment): Promise<boolean> {
  const bytes = await attachmentBytes(attachment);
  return saveBytesFile(attachment.name, bytes, 'application/octet-stream');
}

/**
 * Opens a PDF attachment in the system's PDF program (desktop) or a new tab (web); any other
 * attachment, and one whose bytes are not a PDF, is offered for saving instead.
 */
export async function openPdf(attachment: Attachment): Promise<void> {
  if (inlineKind(attachment.type) !== 'pdf') {
    await downloadAttachment(attachment);
    return;
  }
  const bytes = await attachmentBytes(attachment);
  if (isDesktopHost()) {
    if (!(await openPdfFile(attachment, bytes))) await downloadAttachment(attachment);
    return;
  }
  if (!startsAsPdf(bytes)) {
    await downloadAttachment(attachment);
    return;
  }
  const url = URL.createObjectURL(new Blob([bytes.slice()], { type: 'application/pdf' }));
  window.open(url, '_blank', 'noopener');
  setTimeout(() => URL.revokeObjectURL(url), PDF_OPEN_MS);
}
