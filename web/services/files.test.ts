import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';
import { uiStore } from './ui-store';
import { copyText, exportAsPdf, exportToFolder, openPdfFile, printHtml, saveBytesFile, saveTextFile } from './files';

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

const OPEN = 'plugin:dialog|open';
const EXISTS = 'plugin:fs|exists';
const MKDIR = 'plugin:fs|mkdir';
const RESOLVE = 'plugin:path|resolve_directory';
const JOIN = 'plugin:path|join';
const OUTSIDE = 'open_outside';
const OPENER = 'plugin:opener|open_path';
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';

function onPlatform(platform: string, extra: Record<string, unknown> = {}): void {
  vi.stubGlobal('navigator', { platform, userAgent: platform.includes('Linux') ? LINUX_UA : 'Mozilla/5.0', ...extra });
}

/** A host with a file system of folders that exist (absolute or below the cache) and a path joiner. */
function fsHost(folders: string[] = [], dialog: unknown = null): FakeHost {
  return new FakeHost()
    .install()
    .handle(OPEN, () => dialog)
    .handle(SAVE, () => dialog)
    .handle(EXISTS, (args) => folders.includes((args as { path: string }).path))
    .handle(MKDIR, () => null)
    .handle(WRITE, () => null)
    .handle(RESOLVE, () => '/home/ana/.cache/app.lumivane.desktop')
    .handle(JOIN, (args) => (args as { paths: string[] }).paths.join('/'))
    .handle(OUTSIDE, () => null)
    .handle(OPENER, () => null);
}

/** Each host call as [command, arguments], with a write's path in place of its bytes. */
function sequence(fake: FakeHost): [string, unknown][] {
  return fake.calls.map((c) =>
    c.cmd === WRITE ? [c.cmd, { path: decodeURIComponent(c.headers!.path), options: JSON.parse(c.headers!.options) }] : [c.cmd, c.args],
  );
}

describe('exportToFolder inside the desktop host', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, unknown]>([
    ['cancelled', null],
    ['an empty path', ''],
    ['a list', ['/a', '/b']],
  ])('answers null for %s and asks for nothing more', async (_, answer) => {
    const fake = fsHost([], answer);
    await expect(exportToFolder('lumivane-attachments-2024-05-01')).resolves.toBeNull();
    expect(sequence(fake)).toEqual([
      [
        OPEN,
        { options: { directory: true, multiple: false, recursive: true, title: 'lumivane-attachments-2024-05-01' } },
      ],
    ]);
  });

  it('creates both folders of a list and a task title, then writes the file in the inner one', async () => {
    const fake = fsHost([], '/home/ana/Export');
    const target = await exportToFolder('t');
    expect(target).toMatchObject({ where: '/home/ana/Export', oneByOne: false });
    fake.calls.length = 0;
    await target!.write(['Work', 'Call: Bob?', 'notes.pdf'], new Uint8Array([1, 2]));
    expect(sequence(fake)).toEqual([
      [EXISTS, { path: '/home/ana/Export/Work/Call_ Bob_' }],
      [MKDIR, { path: '/home/ana/Export/Work/Call_ Bob_', options: { recursive: true } }],
      [WRITE, { path: '/home/ana/Export/Work/Call_ Bob_/notes.pdf', options: {} }],
    ]);
    expect(fake.callsOf(WRITE)[0].args).toEqual(new Uint8Array([1, 2]));
  });

  it('does not create a folder that exists, and writes a single part straight into the chosen folder', async () => {
    const fake = fsHost(['/home/ana/Export/Work', '/home/ana/Export'], '/home/ana/Export');
    const target = (await exportToFolder('t'))!;
    fake.calls.length = 0;
    await target.write(['Work', 'a.txt'], new Uint8Array([1]));
    await target.write(['b.txt'], new Uint8Array([2]));
    expect(sequence(fake).map(([cmd, args]) => [cmd, (args as { path: string }).path])).toEqual([
      [EXISTS, '/home/ana/Export/Work'],
      [WRITE, '/home/ana/Export/Work/a.txt'],
      [EXISTS, '/home/ana/Export'],
      [WRITE, '/home/ana/Export/b.txt'],
    ]);
  });

  it.each([
    ['Win32', 'C:\\Users\\ana\\Export', 'C:\\Users\\ana\\Export\\Work\\a_b\\f.txt'],
    ['Win32', 'C:\\', 'C:\\Work\\a_b\\f.txt'],
    ['Win32', '//server/share', '//server/share/Work/a_b/f.txt'],
    // Elsewhere a backslash is a character of a folder's name, never a separator.
    ['Linux x86_64', '/home/ana/Downloads/a\\b', '/home/ana/Downloads/a\\b/Work/a_b/f.txt'],
    ['Linux x86_64', '/srv/export', '/srv/export/Work/a_b/f.txt'],
    ['Linux x86_64', '/', '/Work/a_b/f.txt'],
    ['MacIntel', '/Users/ana/a\\b\\', '/Users/ana/a\\b\\/Work/a_b/f.txt'],
  ])('on %s, below %j joins with the host separator', async (platform, base, written) => {
    onPlatform(platform);
    const fake = fsHost([], base);
    await (await exportToFolder('t'))!.write(['Work', 'a:b', 'f.txt'], new Uint8Array([1]));
    expect(decodeURIComponent(fake.callsOf(WRITE)[0].headers!.path)).toBe(written);
  });

  it.each([
    ['..'],
    ['../../x'],
    ['a/b'],
    ['C:\\x'],
    [' ..\u00a0'],
    ['.'],
    ['x'.repeat(300)],
    ['a\u0000b\u0007c'],
    ['. . .'],
    ['   '],
  ])('keeps every write with a part %j below the chosen folder', async (bad) => {
    const fake = fsHost([], '/home/ana/Export');
    const target = (await exportToFolder('t'))!;
    await target.write([bad, bad, bad], new Uint8Array([1]));
    const path = decodeURIComponent(fake.callsOf(WRITE)[0].headers!.path);
    const segments = path.slice('/home/ana/Export/'.length).split('/');
    expect(path.startsWith('/home/ana/Export/')).toBe(true);
    expect(segments).toHaveLength(3);
    for (const segment of segments) {
      expect(['', '.', '..']).not.toContain(segment);
      expect(segment).not.toMatch(/[\\/\u0000-\u001f]/);
      expect(segment.length).toBeLessThanOrEqual(120);
    }
  });

  it('refuses a write without a file name', async () => {
    const fake = fsHost([], '/home/ana/Export');
    await expect((await exportToFolder('t'))!.write([], new Uint8Array([1]))).rejects.toThrow();
    expect(fake.callsOf(WRITE)).toHaveLength(0);
  });

  it("rejects with the host's error for a write outside the admitted folder", async () => {
    const fake = fsHost([], '/home/ana/Export').handle(WRITE, () => {
      throw 'forbidden path: /home/ana/Export/a.txt';
    });
    const target = (await exportToFolder('t'))!;
    await expect(target.write(['a.txt'], new Uint8Array([1]))).rejects.toBe('forbidden path: /home/ana/Export/a.txt');
    expect(fake.callsOf(WRITE)).toHaveLength(1);
  });
});

describe('exportToFolder on the web', () => {
  afterEach(() => {
    delete (window as { showDirectoryPicker?: unknown }).showDirectoryPicker;
  });

  /** An in-memory directory tree behind the picker's handles. */
  function memoryFolder(name: string, files: Map<string, Uint8Array>, prefix = '') {
    const handle = {
      name,
      getDirectoryHandle: async (child: string, options: { create: boolean }) => {
        expect(options).toEqual({ create: true });
        return memoryFolder(child, files, `${prefix}${child}/`);
      },
      getFileHandle: async (file: string) => ({
        createWritable: async () => {
          let data: Uint8Array = new Uint8Array();
          return {
            write: async (bytes: Uint8Array) => void (data = bytes),
            close: async () => void files.set(prefix + file, data),
          };
        },
      }),
    };
    return handle;
  }

  it('writes through the directory picker into safe folders', async () => {
    const files = new Map<string, Uint8Array>();
    const picker = vi.fn(async () => memoryFolder('Downloads', files));
    (window as { showDirectoryPicker?: unknown }).showDirectoryPicker = picker;
    const target = (await exportToFolder('t'))!;
    expect(picker).toHaveBeenCalledWith({ mode: 'readwrite', startIn: 'downloads' });
    expect(target).toMatchObject({ where: 'Downloads', oneByOne: false });
    const bytes = new Uint8Array([1, 2, 3]);
    await target.write(['Work', '../up', 'a?.txt'], bytes);
    bytes[0] = 9;
    expect([...files.keys()]).toEqual(['Work/_up/a_.txt']);
    expect(files.get('Work/_up/a_.txt')).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('answers null when the picker throws (the user cancelled)', async () => {
    (window as { showDirectoryPicker?: unknown }).showDirectoryPicker = async () => {
      throw new DOMException('aborted', 'AbortError');
    };
    await expect(exportToFolder('t')).resolves.toBeNull();
  });

  it('without a picker downloads each file under its joined safe name', async () => {
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    const target = (await exportToFolder('t'))!;
    expect(target).toMatchObject({ where: null, oneByOne: true });
    await target.write(['Work', 'Call: Bob', 'notes.pdf'], new Uint8Array([1]));
    expect(clicked.map((a) => a.download)).toEqual(['Work \u2013 Call_ Bob \u2013 notes.pdf']);
  });
});

describe('copyText', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    expect(document.querySelectorAll('textarea')).toHaveLength(0);
  });

  it('puts the text on the clipboard', async () => {
    const writeText = vi.fn(async () => {});
    onPlatform('Linux x86_64', { clipboard: { writeText } });
    const exec = vi.fn(() => true);
    document.execCommand = exec;
    await expect(copyText('a\nb')).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith('a\nb');
    expect(exec).not.toHaveBeenCalled();
  });

  it.each<[string, Record<string, unknown>, () => boolean, boolean]>([
    ['a refused clipboard, copy works', { clipboard: { writeText: async () => Promise.reject(new Error('denied')) } }, () => true, true],
    ['no clipboard, copy works', {}, () => true, true],
    ['a refused clipboard, copy refused', { clipboard: { writeText: async () => Promise.reject(new Error('denied')) } }, () => false, false],
    [
      'a refused clipboard, copy throws',
      { clipboard: { writeText: async () => Promise.reject(new Error('denied')) } },
      () => {
        throw new Error('no');
      },
      false,
    ],
  ])('with %s falls back to a hidden text area', async (_, extra, command, expected) => {
    onPlatform('Linux x86_64', extra);
    let seen: { value: string; readonly: boolean; style: string; selected: string } | null = null;
    document.execCommand = vi.fn((name: string) => {
      expect(name).toBe('copy');
      const area = document.querySelector('textarea')!;
      seen = {
        value: area.value,
        readonly: area.hasAttribute('readonly'),
        style: area.getAttribute('style') ?? '',
        selected: area.value.slice(area.selectionStart, area.selectionEnd),
      };
      return command();
    }) as typeof document.execCommand;
    await expect(copyText('line 1\nline 2')).resolves.toBe(expected);
    expect(seen).toEqual({
      value: 'line 1\nline 2',
      readonly: true,
      style: expect.stringMatching(/position: ?fixed;.*left: ?-9999px;.*opacity: ?0/),
      selected: 'line 1\nline 2',
    });
  });
});

describe('printHtml inside the desktop host', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('writes the page into "exports", opens it outside and says how to print', async () => {
    onPlatform('Linux x86_64');
    const toast = vi.spyOn(uiStore.getState(), 'showToast');
    const fake = fsHost();
    await expect(printHtml('Work list.html', '<p>é</p>')).resolves.toBe(true);
    const cache = '/home/ana/.cache/app.lumivane.desktop';
    expect(sequence(fake)).toEqual([
      [RESOLVE, { directory: 16 }],
      [JOIN, { paths: [cache, 'exports'] }],
      [EXISTS, { path: `${cache}/exports` }],
      [MKDIR, { path: `${cache}/exports`, options: { recursive: true } }],
      [JOIN, { paths: [`${cache}/exports`, 'Work list.html'] }],
      [WRITE, { path: `${cache}/exports/Work list.html`, options: {} }],
      [OUTSIDE, { target: `${cache}/exports/Work list.html` }],
    ]);
    expect(fake.callsOf(WRITE)[0].args).toEqual(new TextEncoder().encode('<p>é</p>'));
    expect(toast).toHaveBeenCalledWith('Opened in your browser: choose Print, then Save as PDF.');
  });

  it('rewrites the same file the second time and opens it again, through the opener off Linux', async () => {
    onPlatform('Win32');
    const cache = '/home/ana/.cache/app.lumivane.desktop';
    const fake = fsHost([`${cache}/exports`]);
    await printHtml('a.html', 'one');
    await printHtml('a.html', 'two');
    expect(fake.callsOf(MKDIR)).toHaveLength(0);
    expect(fake.callsOf(WRITE).map((c) => decodeURIComponent(c.headers!.path))).toEqual([
      `${cache}/exports/a.html`,
      `${cache}/exports/a.html`,
    ]);
    expect(fake.callsOf(OPENER).map((c) => c.args)).toEqual([
      { path: `${cache}/exports/a.html` },
      { path: `${cache}/exports/a.html` },
    ]);
  });

  it('keeps a name that tries to climb out inside "exports"', async () => {
    onPlatform('Linux x86_64');
    const fake = fsHost();
    await printHtml('../../../Downloads/x.html', '');
    expect(fake.callsOf(JOIN)[1].args).toEqual({ paths: ['/home/ana/.cache/app.lumivane.desktop/exports', '_.._.._Downloads_x.html'] });
  });

  it("rejects with the host's error and shows no toast", async () => {
    onPlatform('Linux x86_64');
    const toast = vi.spyOn(uiStore.getState(), 'showToast');
    const fake = fsHost().handle(OUTSIDE, () => {
      throw 'Not allowed to open path /x';
    });
    await expect(printHtml('a.html', '')).rejects.toBe('Not allowed to open path /x');
    expect(fake.callsOf(WRITE)).toHaveLength(1);
    expect(toast).not.toHaveBeenCalled();
  });
});

describe('printHtml on the web', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('prints from a hidden frame and removes it after printing', async () => {
    vi.useFakeTimers();
    const prints: string[] = [];
    vi.spyOn(window.HTMLIFrameElement.prototype, 'contentWindow', 'get').mockImplementation(function (this: HTMLIFrameElement) {
      return frameWindow(this, prints);
    });
    const done = printHtml('a.html', '<p>hello</p>');
    const frame = document.querySelector('iframe')!;
    expect(frame.getAttribute('aria-hidden')).toBe('true');
    expect(frame.title).toBe('print');
    expect(frame.getAttribute('style')).toMatch(/visibility: ?hidden/);
    await vi.advanceTimersByTimeAsync(79);
    expect(prints).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await expect(done).resolves.toBe(true);
    expect(prints).toEqual(['<p>hello</p>']);
    expect(document.querySelector('iframe')).not.toBeNull();
    fired.get(frame)!.dispatchEvent(new Event('afterprint'));
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('removes the frame after two minutes when no afterprint comes', async () => {
    vi.useFakeTimers();
    vi.spyOn(window.HTMLIFrameElement.prototype, 'contentWindow', 'get').mockImplementation(function (this: HTMLIFrameElement) {
      return frameWindow(this, []);
    });
    const done = printHtml('a.html', 'x');
    await vi.advanceTimersByTimeAsync(80);
    await expect(done).resolves.toBe(true);
    await vi.advanceTimersByTimeAsync(119_999);
    expect(document.querySelector('iframe')).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('answers false and removes the frame when printing throws or there is no frame window', async () => {
    vi.useFakeTimers();
    vi.spyOn(window.HTMLIFrameElement.prototype, 'contentWindow', 'get').mockImplementation(function (this: HTMLIFrameElement) {
      return frameWindow(this, null);
    });
    const thrown = printHtml('a.html', 'x');
    await vi.advanceTimersByTimeAsync(80);
    await expect(thrown).resolves.toBe(false);
    expect(document.querySelector('iframe')).toBeNull();

    vi.spyOn(window.HTMLIFrameElement.prototype, 'contentWindow', 'get').mockReturnValue(null);
    await expect(printHtml('a.html', 'x')).resolves.toBe(false);
    expect(document.querySelector('iframe')).toBeNull();
  });
});

const fired = new Map<HTMLIFrameElement, EventTarget>();

/** A stand-in for a frame's window whose print records the document it would print, or throws (null). */
function frameWindow(frame: HTMLIFrameElement, prints: string[] | null): Window {
  let target = fired.get(frame);
  if (!target) {
    target = new EventTarget();
    fired.set(frame, target);
  }
  let html = '';
  const events = target;
  return {
    document: {
      open: () => void (html = ''),
      write: (text: string) => void (html += text),
      close: () => {},
    },
    addEventListener: events.addEventListener.bind(events),
    focus: () => {},
    print: () => {
      if (prints === null) throw new Error('blocked');
      prints.push(html);
    },
  } as unknown as Window;
}

describe('exportAsPdf', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('prints the HTML off Apple platforms, inside the host too', async () => {
    onPlatform('Linux x86_64');
    const fake = fsHost();
    await expect(exportAsPdf('Review.pdf', 'Review.html', '<h1>x</h1>')).resolves.toBe(true);
    expect(fake.callsOf(SAVE)).toHaveLength(0);
    expect(fake.callsOf(WRITE)).toHaveLength(1);
  });

  it.each<[string, unknown, boolean, string | null]>([
    ['saved', null, true, 'Saved Review week 18.pdf'],
    ['failed', 'unsupported', false, 'The export could not be made. Try again.'],
  ])('on an Apple host renders to the chosen file: %s', async (_, failure, result, toastText) => {
    onPlatform('MacIntel');
    const toast = vi.spyOn(uiStore.getState(), 'showToast');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = fsHost([], '/Users/ana/Review week 18.pdf').handle('export_pdf', () => {
      if (failure) throw failure;
      return null;
    });
    await expect(exportAsPdf('Review week 18.pdf', 'Review.html', '<h1>x</h1>')).resolves.toBe(result);
    expect(sequence(fake)).toEqual([
      [SAVE, { options: { defaultPath: 'Review week 18.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] } }],
      ['export_pdf', { html: '<h1>x</h1>', path: '/Users/ana/Review week 18.pdf' }],
    ]);
    expect(toast).toHaveBeenCalledWith(toastText);
    if (failure) expect(error).toHaveBeenCalledWith('review export: PDF', failure);
  });

  it('on an Apple host answers false when the save dialog is cancelled', async () => {
    onPlatform('MacIntel');
    const fake = fsHost([], null);
    await expect(exportAsPdf('a.pdf', 'a.html', '')).resolves.toBe(false);
    expect(fake.callsOf('export_pdf')).toHaveLength(0);
  });
});

describe('opening a PDF attachment inside the desktop host', () => {
  const pdf = { id: 'att_0123456789', name: 'Plan.pdf', type: 'application/pdf' };
  const cache = '/home/ana/.cache/app.lumivane.desktop';
  afterEach(() => vi.unstubAllGlobals());

  it('creates "opened", writes the file there and opens it outside', async () => {
    onPlatform('Linux x86_64');
    const fake = fsHost();
    const bytes = new TextEncoder().encode('%PDF-1.7\n...');
    await expect(openPdfFile(pdf, bytes)).resolves.toBe(true);
    expect(sequence(fake)).toEqual([
      [EXISTS, { path: 'opened', options: { baseDir: 16 } }],
      [MKDIR, { path: 'opened', options: { baseDir: 16, recursive: true } }],
      [WRITE, { path: 'opened/att_0123456789.pdf', options: { baseDir: 16 } }],
      [RESOLVE, { directory: 16 }],
      [JOIN, { paths: [cache, 'opened', 'att_0123456789.pdf'] }],
      [OUTSIDE, { target: `${cache}/opened/att_0123456789.pdf` }],
    ]);
    expect(fake.callsOf(WRITE)[0].args).toEqual(bytes);
  });

  it.each([
    ['too short', '%PDF'],
    ['not a PDF', 'PK\u0003\u0004 a zip'],
    ['a PDF marker later on', ' %PDF-1.7'],
    ['empty', ''],
  ])('creates the folder all the same but writes and opens nothing for bytes that are %s', async (_, text) => {
    onPlatform('Linux x86_64');
    const fake = fsHost(['opened']);
    await expect(openPdfFile(pdf, new TextEncoder().encode(text))).resolves.toBe(false);
    expect(sequence(fake)).toEqual([[EXISTS, { path: 'opened', options: { baseDir: 16 } }]]);
  });

  it('refuses an id that could name a path elsewhere', async () => {
    const fake = fsHost();
    await expect(openPdfFile({ ...pdf, id: '../../x' }, new TextEncoder().encode('%PDF-'))).rejects.toThrow();
    expect(fake.calls).toHaveLength(0);
  });
});
