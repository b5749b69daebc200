import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Attachment } from '../core/model';
import { ApiError } from '../services/api-client';
import { useAttachmentSources } from '../services/attachments';
import { store } from '../services/store';
import { FakeHost } from '../test/fake-host';
import { App } from './app';
import { AttachmentRow } from './attachment-row';
import { exportFileName } from './data-tab';
import { openSettingsOn } from '../test/settings-dialog';
import { uiStore } from '../services/ui-store';

let root: HTMLElement;

beforeEach(async () => {
  await store.hydrate();
  root = document.createElement('div');
  document.body.append(root);
  vi.stubGlobal('navigator', { platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' });
});

afterEach(() => {
  act(() => render(null, root));
  act(() => uiStore.getState().closeSettings());
  uiStore.getState().dismissToast();
  document.body.innerHTML = '';
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Lets the awaited host calls behind a click finish. */
async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await act(() => Promise.resolve());
}

const openDataTab = () => openSettingsOn('data', root);

describe('the data tab', () => {
  it.each([
    [Date.UTC(2024, 4, 1, 23, 30), 'lumivane-export-2024-05-01.json'],
    [Date.UTC(2024, 11, 31, 0, 0), 'lumivane-export-2024-12-31.json'],
  ])('names the export after the UTC date of %i', (now, name) => {
    expect(exportFileName(now)).toBe(name);
  });

  it("saves every row of the store as JSON through the host's save dialog", async () => {
    store.getState().addTask({ title: 'Export me', due: { date: '2024-05-01', time: null } });
    const fake = new FakeHost()
      .install()
      .handle('plugin:dialog|save', () => '/home/ana/export.json')
      .handle('plugin:fs|write_file', () => null);
    openDataTab();
    act(() => root.querySelector<HTMLButtonElement>('.data-tab__button--json')!.click());
    await vi.waitFor(() => expect(fake.callsOf('plugin:fs|write_file')).toHaveLength(1));
    const [save] = fake.callsOf('plugin:dialog|save');
    expect((save.args as { options: { defaultPath: string } }).options.defaultPath).toMatch(
      /^lumivane-export-\d{4}-\d{2}-\d{2}\.json$/,
    );
    const [write] = fake.callsOf('plugin:fs|write_file');
    const json = JSON.parse(new TextDecoder().decode(write.args as Uint8Array));
    expect(json.app).toBe('Lumivane');
    expect(json.tasks.map((t: { title: string }) => t.title)).toContain('Export me');
  });

  it('says so when the export could not be written', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeHost()
      .install()
      .handle('plugin:dialog|save', () => '/etc/x.json')
      .handle('plugin:fs|write_file', () => {
        throw 'forbidden path: /etc/x.json';
      });
    openDataTab();
    act(() => root.querySelector<HTMLButtonElement>('.data-tab__button--json')!.click());
    await vi.waitFor(() => expect(uiStore.getState().toast).not.toBeNull());
    expect(uiStore.getState().toast?.text).toBe('The export could not be made. Try again.');
  });

  it("prints today's list by opening its page from the cache folder", async () => {
    store.getState().addTask({ title: 'Print <me>', due: { date: new Date().toISOString().slice(0, 10), time: null } });
    const fake = new FakeHost()
      .install()
      .handle('plugin:path|resolve_directory', () => '/cache')
      .handle('plugin:path|join', (args) => (args as { paths: string[] }).paths.join('/'))
      .handle('plugin:fs|exists', () => true)
      .handle('plugin:fs|write_file', () => null)
      .handle('open_outside', () => null);
    openDataTab();
    act(() => root.querySelector<HTMLButtonElement>('.data-tab__button--print')!.click());
    await vi.waitFor(() => expect(uiStore.getState().toast).not.toBeNull());
    const [write] = fake.callsOf('plugin:fs|write_file');
    expect(decodeURIComponent(write.headers!.path)).toMatch(/^\/cache\/exports\/lumivane-today-\d{4}-\d{2}-\d{2}\.html$/);
    expect(fake.callsOf('open_outside')[0].args).toEqual({ target: decodeURIComponent(write.headers!.path) });
    expect(uiStore.getState().toast?.text).toBe('Opened in your browser: choose Print, then Save as PDF.');
  });
});

describe("copying today's list", () => {
  it.each<[string, () => Promise<void>, string]>([
    ['the clipboard takes it', async () => {}, 'Copied today’s list'],
    ['the clipboard refuses', async () => Promise.reject(new Error('denied')), 'Couldn’t copy the list.'],
  ])('tells whether it worked when %s', async (_, writeText, toast) => {
    const written: string[] = [];
    vi.stubGlobal('navigator', {
      platform: 'Linux x86_64',
      userAgent: 'X11',
      clipboard: { writeText: (text: string) => (written.push(text), writeText()) },
    });
    document.execCommand = () => false;
    store.getState().addTask({ title: 'Copy me', due: { date: new Date().toISOString().slice(0, 10), time: null } });
    act(() => render(<App />, root));
    act(() => root.querySelector<HTMLButtonElement>('.today-page__copy')!.click());
    await settle();
    expect(written[0]).toMatch(/^Today · /);
    expect(uiStore.getState().toast?.text).toBe(toast);
  });
});

describe('an attachment row', () => {
  const attachment: Attachment = { id: 'att_row_0001', name: 'Plan.pdf', type: 'application/pdf' };

  it.each<[string, ApiError, string, boolean]>([
    ['purged', new ApiError(410, 'gone', 'gone'), 'No longer available', false],
    ['missing', new ApiError(404, 'not_found', 'missing'), 'No longer available', false],
    ['a server error', new ApiError(500, 'boom', 'boom'), 'Could not open Plan.pdf', true],
  ])('shows a file that is %s', async (_, error, text, isError) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useAttachmentSources({
      cache: { get: async () => undefined, set: async () => {} },
      client: { getBytes: async () => ({ ok: false, error }) },
    });
    act(() => render(<AttachmentRow attachment={attachment} />, root));
    act(() => root.querySelector<HTMLButtonElement>('.attachment-row__open')!.click());
    await settle();
    expect(root.querySelector('.attachment-row__status')?.textContent).toBe(text);
    expect(root.querySelector('.attachment-row--unavailable') !== null).toBe(!isError);
    expect(root.querySelector<HTMLButtonElement>('.attachment-row__open')!.disabled).toBe(!isError);
  });
});
