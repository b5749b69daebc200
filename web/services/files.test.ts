import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';
import { saveBytesFile, saveTextFile } from './files';

const SAVE = 'plugin:dialog|save';
const WRITE = 'plugin:fs|write_file';

afterEach(() => {
  FakeHost.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** A host whose save dialog answers with `chosen` (or throws it) and whose writes succeed unless told. */
function host(chosen: unknown, writeError?: unknown): FakeHost {
  return new FakeHost()
    .install()
    .handle(SAVE, () => {
      if (chosen instanceof Error) throw chosen;
      return chosen;
    })
    .handle(WRITE, () => {
      if (writeError !== undefined) throw writeError;
      return null;
    });
}

describe('saving inside the desktop host', () => {
  it.each([
    ['lumivane-2024-05-01.json', 'lumivane-2024-05-01.json'],
    ['Q1: plan?.pdf', 'Q1_ plan_.pdf'],
    ['..', 'attachment'],
    ['x'.repeat(196) + '.png', 'x'.repeat(116) + '.png'],
  ])('offers %j in the dialog as %j, then writes the bytes to the chosen path', async (name, offered) => {
    const fake = host('/home/ana/Données/a b#1.json');
    await expect(saveBytesFile(name, new Uint8Array([0, 1, 255]), 'image/png')).resolves.toBe(true);
    expect(fake.calls.map((c) => c.cmd)).toEqual([SAVE, WRITE]);
    expect(fake.calls[0].args).toEqual({ options: { defaultPath: offered } });
    expect(fake.calls[1].args).toEqual(new Uint8Array([0, 1, 255]));
    expect(fake.calls[1].headers).toEqual({
      path: '%2Fhome%2Fana%2FDonn%C3%A9es%2Fa%20b%231.json',
      options: '{}',
    });
  });

  it('writes text as UTF-8 without a byte-order mark', async () => {
    const fake = host('C:\\Users\\ana\\notes.md');
    await expect(saveTextFile('notes.md', 'é€😀\n', 'text/markdown')).resolves.toBe(true);
    const [write] = fake.callsOf(WRITE);
    expect(write.args).toEqual(new Uint8Array([0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80, 0x0a]));
    expect(write.headers?.path).toBe('C%3A%5CUsers%5Cana%5Cnotes.md');
  });

  it('writes an empty file for empty text', async () => {
    const fake = host('/tmp/empty.txt');
    await expect(saveTextFile('empty.txt', '')).resolves.toBe(true);
    expect(fake.callsOf(WRITE)[0].args).toEqual(new Uint8Array([]));
  });

  it.each([null, ''])('takes a dialog answer of %j as cancelled and writes nothing', async (answer) => {
    const fake = host(answer);
    await expect(saveTextFile('a.txt', 'text')).resolves.toBe(false);
    expect(fake.callsOf(SAVE)).toHaveLength(1);
    expect(fake.callsOf(WRITE)).toHaveLength(0);
  });

  it("rejects with the write's error", async () => {
    host('/etc/passwd', 'forbidden path: /etc/passwd');
    await expect(saveBytesFile('a.bin', new Uint8Array([1]))).rejects.toBe('forbidden path: /etc/passwd');
  });

  it("rejects with the dialog's error and writes nothing", async () => {
    const refused = new Error('Command plugin:dialog|save not allowed by ACL');
    const fake = host(refused);
    await expect(saveTextFile('a.txt', 'text')).rejects.toBe(refused);
    expect(fake.callsOf(WRITE)).toHaveLength(0);
  });
});

describe('saving on the web', () => {
  let blobs: Blob[];
  let clicked: HTMLAnchorElement[];

  beforeEach(() => {
    blobs = [];
    clicked = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return `blob:download-${blobs.length}`;
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
  });

  it.each<[string, string | undefined, string, string]>([
    ['lumivane-2024-05-01.json', 'application/json', 'lumivane-2024-05-01.json', 'application/json'],
    ['a/b:c.csv', 'text/csv;charset=utf-8', 'a_b_c.csv', 'text/csv;charset=utf-8'],
    ['', undefined, 'attachment', 'application/octet-stream'],
  ])('downloads %j with the type %j as %j of type %j', async (name, type, downloaded, blobType) => {
    await expect(saveTextFile(name, 'é', type)).resolves.toBe(true);
    expect(clicked).toHaveLength(1);
    expect(clicked[0].download).toBe(downloaded);
    expect(clicked[0].href).toBe('blob:download-1');
    expect(blobs[0].type).toBe(blobType);
    expect(new Uint8Array(await blobs[0].arrayBuffer())).toEqual(new Uint8Array([0xc3, 0xa9]));
  });

  it('downloads a copy of the bytes as they were at the call', async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    await saveBytesFile('a.bin', bytes);
    bytes[0] = 9;
    expect(new Uint8Array(await blobs[0].arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('downloads only the bytes of a view into a larger buffer', async () => {
    const view = new Uint8Array([7, 8, 9, 10]).subarray(1, 3);
    await saveBytesFile('a.bin', view);
    expect(new Uint8Array(await blobs[0].arrayBuffer())).toEqual(new Uint8Array([8, 9]));
  });

  it('releases the download address a second later', async () => {
    vi.useFakeTimers();
    await saveBytesFile('a.bin', new Uint8Array([1]));
    vi.advanceTimersByTime(999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:download-1');
  });
});
