import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';
import { ApiError, type ApiResult } from './api-client';
import {
  AttachmentUnavailable,
  attachmentBytes,
  downloadAttachment,
  openPdf,
  useAttachmentSources,
  type AttachmentCache,
} from './attachments';

const PDF_BYTES = new TextEncoder().encode('%PDF-1.4 body');
const pdf = { id: 'att_pdf_0001', name: 'Plan: Q1.pdf', type: 'Application/PDF' };
const zip = { id: 'att_zip_0001', name: 'photos.zip', type: 'application/zip' };

let kept: Map<string, unknown>;
let fetched: string[];
let answer: ApiResult<Uint8Array>;

beforeEach(() => {
  kept = new Map();
  fetched = [];
  answer = { ok: true, value: PDF_BYTES };
  const cache: AttachmentCache = {
    get: async (id) => kept.get(id),
    set: async (id, bytes) => void kept.set(id, bytes),
  };
  useAttachmentSources({
    cache,
    client: {
      getBytes: async (path: string) => {
        fetched.push(path);
        return answer;
      },
    },
  });
});

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('attachmentBytes', () => {
  it('fetches from the server once, then answers from the device cache', async () => {
    await expect(attachmentBytes(pdf)).resolves.toEqual(PDF_BYTES);
    await expect(attachmentBytes(pdf)).resolves.toEqual(PDF_BYTES);
    expect(fetched).toEqual(['/files/att_pdf_0001']);
    expect(kept.get('att_pdf_0001')).toEqual(PDF_BYTES);
  });

  it.each<[number, string]>([
    [404, 'missing'],
    [410, 'purged'],
  ])('a %i from the server makes the attachment unavailable (%s)', async (status, reason) => {
    answer = { ok: false, error: new ApiError(status, `http_${status}`, 'gone') };
    const error = await attachmentBytes(pdf).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AttachmentUnavailable);
    expect(error).toMatchObject({ reason, attachmentId: 'att_pdf_0001' });
    expect(kept.size).toBe(0);
  });

  it.each([500, 401, 0])('passes the server error of status %i on', async (status) => {
    const failure = new ApiError(status, 'x', 'failed');
    answer = { ok: false, error: failure };
    await expect(attachmentBytes(pdf)).rejects.toBe(failure);
  });

  it('still answers when the cache cannot be read or written', async () => {
    useAttachmentSources({
      cache: {
        get: async () => Promise.reject(new Error('closed')),
        set: async () => Promise.reject(new Error('full')),
      },
    });
    await expect(attachmentBytes(pdf)).resolves.toEqual(PDF_BYTES);
  });

  it('fetches again when the cache holds something that is not bytes', async () => {
    kept.set('att_pdf_0001', 'junk');
    await expect(attachmentBytes(pdf)).resolves.toEqual(PDF_BYTES);
    expect(fetched).toHaveLength(1);
  });
});

/** A host whose save dialog answers `chosen` and whose file system records what is done. */
function host(chosen: string | null) {
  return new FakeHost()
    .install()
    .handle('plugin:dialog|save', () => chosen)
    .handle('plugin:fs|write_file', () => null)
    .handle('plugin:fs|exists', () => false)
    .handle('plugin:fs|mkdir', () => null)
    .handle('plugin:path|resolve_directory', () => '/cache')
    .handle('plugin:path|join', (args) => (args as { paths: string[] }).paths.join('/'))
    .handle('open_outside', () => null);
}

describe('downloadAttachment and openPdf inside the desktop host', () => {
  beforeEach(() => vi.stubGlobal('navigator', { platform: 'Linux x86_64', userAgent: 'X11; Linux' }));

  it('saves an attachment under its safe name', async () => {
    const fake = host('/home/ana/photos.zip');
    answer = { ok: true, value: new Uint8Array([1, 2]) };
    await expect(downloadAttachment(zip)).resolves.toBe(true);
    expect(fake.callsOf('plugin:dialog|save')[0].args).toEqual({ options: { defaultPath: 'photos.zip' } });
    expect(fake.callsOf('plugin:fs|write_file')[0].args).toEqual(new Uint8Array([1, 2]));
  });

  it('answers false and writes nothing when the save is cancelled', async () => {
    const fake = host(null);
    await expect(downloadAttachment(zip)).resolves.toBe(false);
    expect(fake.callsOf('plugin:fs|write_file')).toHaveLength(0);
  });

  it('opens a PDF in the default program', async () => {
    const fake = host(null);
    await openPdf(pdf);
    expect(fake.callsOf('plugin:fs|write_file')[0].headers?.path).toBe('opened%2Fatt_pdf_0001.pdf');
    expect(fake.callsOf('open_outside')[0].args).toEqual({ target: '/cache/opened/att_pdf_0001.pdf' });
    expect(fake.callsOf('plugin:dialog|save')).toHaveLength(0);
  });

  it('offers to save an attachment that is not a PDF, without touching "opened"', async () => {
    const fake = host('/home/ana/photos.zip');
    await openPdf(zip);
    expect(fake.calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save', 'plugin:fs|write_file']);
  });

  it('offers to save a "PDF" whose bytes are not one, after creating "opened"', async () => {
    const fake = host('/home/ana/Plan_ Q1.pdf');
    answer = { ok: true, value: new TextEncoder().encode('<html>not a pdf') };
    await openPdf(pdf);
    expect(fake.calls.map((c) => c.cmd)).toEqual([
      'plugin:fs|exists',
      'plugin:fs|mkdir',
      'plugin:dialog|save',
      'plugin:fs|write_file',
    ]);
    expect(fake.callsOf('plugin:dialog|save')[0].args).toEqual({ options: { defaultPath: 'Plan_ Q1.pdf' } });
    expect(fake.callsOf('plugin:fs|write_file')[0].headers?.path).toBe('%2Fhome%2Fana%2FPlan_%20Q1.pdf');
    expect(fake.callsOf('open_outside')).toHaveLength(0);
  });

  it('lets AttachmentUnavailable reach the caller with nothing written', async () => {
    const fake = host(null);
    answer = { ok: false, error: new ApiError(410, 'gone', 'gone') };
    await expect(openPdf(pdf)).rejects.toBeInstanceOf(AttachmentUnavailable);
    expect(fake.calls).toHaveLength(0);
  });
});

describe('openPdf on the web', () => {
  it('opens a PDF in a new tab and a non-PDF as a download', async () => {
    const opened: string[] = [];
    const blobs: Blob[] = [];
    vi.spyOn(window, 'open').mockImplementation((url) => (opened.push(String(url)), null));
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => (blobs.push(blob as Blob), `blob:${blobs.length}`));
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    await openPdf(pdf);
    expect(opened).toEqual(['blob:1']);
    expect(blobs[0].type).toBe('application/pdf');
    answer = { ok: true, value: new TextEncoder().encode('plain') };
    await openPdf({ ...pdf, id: 'att_pdf_0002' });
    expect(opened).toHaveLength(1);
    expect(clicked).toHaveBeenCalledTimes(1);
  });
});
