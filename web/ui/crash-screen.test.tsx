import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVuntStore } from '../core/store/vunt-store';
import { loadDialog, loadFs } from '../services/host/components/loaders';
import { FakeHost } from '../test/fake-host';
import { CrashScreen, localDataJson } from './crash-screen';

const SAVE = 'plugin:dialog|save';
const WRITE = 'plugin:fs|write_file';
const NOW = Date.UTC(2024, 4, 1, 10, 0);
const FAILED = 'The export could not be made. Try again.';

let root: HTMLElement;

beforeEach(async () => {
  // Loaded ahead, so that a save settles within one turn of the event loop.
  await Promise.all([loadDialog(), loadFs()]);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  root = document.createElement('div');
  document.body.append(root);
});

afterEach(() => {
  act(() => render(null, root));
  document.body.innerHTML = '';
  FakeHost.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function showScreen() {
  const store = createVuntStore();
  store.getState().addTask({ title: 'Café ☕ mit Ana' });
  act(() => render(<CrashScreen getState={store.getState} onReload={() => {}} />, root));
  return store;
}

async function pressDownload() {
  const button = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Download my data')!;
  await act(async () => {
    button.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

const errorText = () => root.querySelector('.crash-screen__error')?.textContent ?? null;

describe('the crash screen inside the desktop host', () => {
  it('saves the local data as JSON through the save dialog', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = new FakeHost().install().handle(SAVE, () => '/home/ana/lumivane.json').handle(WRITE, () => null);
    const store = showScreen();
    await pressDownload();
    expect(host.callsOf(SAVE).map((c) => c.args)).toEqual([{ options: { defaultPath: 'lumivane-2024-05-01.json' } }]);
    const [write] = host.callsOf(WRITE);
    expect(write.headers?.path).toBe('%2Fhome%2Fana%2Flumivane.json');
    const written = new TextDecoder().decode(write.args as Uint8Array);
    expect(written).toBe(localDataJson(store.getState(), NOW));
    expect(Object.values(JSON.parse(written).tasks)).toMatchObject([{ title: 'Café ☕ mit Ana' }]);
    expect(errorText()).toBeNull();
  });

  it.each<[string, string | null, () => unknown, () => unknown]>([
    ['cancelled', null, () => null, () => null],
    ['refused by the dialog', FAILED, () => { throw 'Command plugin:dialog|save not allowed by ACL'; }, () => null],
    ['failing to write', FAILED, () => '/etc/lumivane.json', () => { throw 'forbidden path: /etc/lumivane.json'; }],
  ])('when the save is %s, shows %j', async (_, shown, dialog, write) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = new FakeHost().install().handle(SAVE, dialog).handle(WRITE, write);
    showScreen();
    await pressDownload();
    expect(host.callsOf(SAVE)).toHaveLength(1);
    expect(errorText()).toBe(shown);
    expect(logged).toHaveBeenCalledTimes(shown ? 1 : 0);
  });

  it('clears the failure when a later attempt succeeds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    new FakeHost()
      .install()
      .handle(SAVE, () => '/home/ana/lumivane.json')
      .handle(WRITE, () => {
        if (fail) throw 'failed to write file at path: /home/ana/lumivane.json with error: No space left on device';
        return null;
      });
    showScreen();
    await pressDownload();
    expect(errorText()).toBe(FAILED);
    fail = false;
    await pressDownload();
    expect(errorText()).toBeNull();
  });
});

describe('the crash screen on the web', () => {
  it('downloads the local data as a JSON file', async () => {
    let blob: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:data';
    });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    const store = showScreen();
    await pressDownload();
    expect(click).toHaveBeenCalledTimes(1);
    expect((click.mock.contexts[0] as HTMLAnchorElement).download).toBe('lumivane-2024-05-01.json');
    expect(blob?.type).toBe('application/json');
    expect(await blob?.text()).toBe(localDataJson(store.getState(), NOW));
    expect(errorText()).toBeNull();
  });
});
