import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../test/fake-host';
import { isDesktopHost, reportPageReady } from './bridge';
import { emit, listen } from './events';
import { invoke, NoHostError } from './invoke';
import { loadFs, loadOpener } from './components/loaders';

afterEach(() => FakeHost.uninstall());

describe('invoke', () => {
  it('sends named arguments and answers with the reply', async () => {
    const host = new FakeHost().install();
    host.handle('system_languages', () => ['de-DE', 'en-US']);
    await expect(invoke('system_languages')).resolves.toEqual(['de-DE', 'en-US']);
    expect(host.calls).toEqual([{ cmd: 'system_languages', args: {}, headers: undefined }]);
  });

  it("passes the host's error value unchanged", async () => {
    new FakeHost().install().handle('open_outside', () => {
      throw 'unsupported';
    });
    await expect(invoke('open_outside', { target: 'https://example.com' })).rejects.toBe('unsupported');
  });

  it('never reaches a host on the web', async () => {
    expect(isDesktopHost()).toBe(false);
    await expect(invoke('page_ready')).rejects.toBeInstanceOf(NoHostError);
  });

  it('sends raw bytes with their headers', async () => {
    const host = new FakeHost().install().handle('plugin:fs|write_file', () => null);
    const { writeFile } = await loadFs();
    await writeFile('/tmp/a b.txt', new Uint8Array([0, 255]));
    const [call] = host.callsOf('plugin:fs|write_file');
    expect(call.args).toEqual(new Uint8Array([0, 255]));
    expect(call.headers).toEqual({ path: '%2Ftmp%2Fa%20b.txt', options: '{}' });
  });

  it('loads component bindings that call their commands', async () => {
    const host = new FakeHost().install().handle('plugin:opener|open_url', () => null);
    await (await loadOpener()).openUrl('https://example.com');
    expect(host.callsOf('plugin:opener|open_url')[0].args).toEqual({ url: 'https://example.com' });
  });
});

describe('events', () => {
  it('delivers events to a listener until it stops listening', async () => {
    const host = new FakeHost().install();
    const seen: unknown[] = [];
    const stop = await listen<{ n: number }>('menubar:cmd', (e) => seen.push(e.payload));
    await emit('menubar:cmd', { n: 1 });
    host.deliver('other', { n: 9 });
    stop();
    stop();
    await emit('menubar:cmd', { n: 2 });
    expect(seen).toEqual([{ n: 1 }]);
    expect(host.callsOf('plugin:event|unlisten')).toHaveLength(1);
    expect(host.listenerCount('menubar:cmd')).toBe(0);
  });

  it('listens to nothing on the web', async () => {
    const stop = await listen('menubar:cmd', () => {});
    expect(() => stop()).not.toThrow();
  });
});

describe('reportPageReady', () => {
  it('reports in the next animation frame and swallows a refusal', async () => {
    const host = new FakeHost().install().handle('page_ready', () => {
      throw 'refused';
    });
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
    reportPageReady();
    expect(host.calls).toHaveLength(0);
    frames[0](0);
    await Promise.resolve();
    expect(host.callsOf('page_ready')).toHaveLength(1);
    vi.restoreAllMocks();
  });

  it('asks for no frame on the web', () => {
    const raf = vi.spyOn(window, 'requestAnimationFrame');
    reportPageReady();
    expect(raf).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });
});
