import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fake-host';
import { uiStore } from '../services/ui-store';
import { updaterStore, type UpdaterState } from '../services/updater';
import { store } from '../services/store';
import { App } from './app';
import { openSettingsOn } from '../test/settings-dialog';

const INITIAL: UpdaterState = { status: 'idle', version: null, error: null, installed: null, store: false };
const NOTE =
  "Lumivane also checks by itself when it opens and every few hours, and puts a red dot on Settings when there's a new version. Updating keeps all your tasks and settings, so there's no need to download the installer again.";

afterEach(() => {
  act(() => uiStore.getState().closeSettings());
  act(() => updaterStore.setState(INITIAL));
  FakeHost.uninstall();
  document.body.innerHTML = '';
});

const openUpdates = () => openSettingsOn('updates');

describe('the Updates tab', () => {
  it('is absent outside the desktop host', () => {
    const root = openUpdates();
    const tabs = [...root.querySelectorAll('.settings-dialog__tab')].map((tab) => tab.textContent);
    expect(tabs).not.toContain('Updates');
    act(() => render(null, root));
  });

  it('is the last group of its own inside the host', () => {
    new FakeHost().install();
    const root = openUpdates();
    const groups = root.querySelectorAll('.settings-dialog__group');
    const last = groups[groups.length - 1];
    expect(groups.length).toBeGreaterThan(1);
    expect([...last.querySelectorAll('.settings-dialog__tab')].map((tab) => tab.textContent)).toEqual(['Updates']);
    expect(root.querySelector('.settings-dialog__tab--active')?.textContent).toBe('Updates');
    act(() => render(null, root));
  });

  it.each<[Partial<UpdaterState>, string | undefined, string | null, boolean, boolean]>([
    [{ status: 'idle' }, undefined, 'Check for updates', false, true],
    [{ status: 'checking' }, 'Checking…', 'Check for updates', true, true],
    [{ status: 'upToDate' }, "You're up to date.", 'Check for updates', false, true],
    [{ status: 'available', version: '1.6.0' }, 'Lumivane 1.6.0 is available', 'Update and restart', false, true],
    [{ status: 'available', version: '1.6.0', error: 'disk full' }, 'Lumivane 1.6.0 is available', 'Update and restart', false, true],
    [{ status: 'downloading', version: '1.6.0' }, 'Lumivane 1.6.0 is available', 'Downloading update…', true, true],
    [{ status: 'failed', error: 'the server answered with status 500' },
      "Couldn't check for updates: the server answered with status 500", 'Check for updates', false, true],
    [{ status: 'managed', store: false },
      "Your system's package manager keeps Lumivane up to date (for example, yay -Syu on Arch).", null, false, false],
    [{ status: 'managed', store: true }, 'The Microsoft Store keeps Lumivane up to date.', null, false, false],
  ])('shows %j', (state, hint, button, disabled, note) => {
    new FakeHost().install();
    const root = openUpdates();
    act(() => updaterStore.setState(state));
    expect(root.querySelector('.set-row__label')?.textContent).toBe("You're on Lumivane 1.5.3");
    expect(root.querySelector('.set-row__hint')?.textContent).toBe(hint);
    const control = root.querySelector<HTMLButtonElement>('.set-row__control button');
    expect(control?.textContent?.trim() ?? null).toBe(button);
    if (control) expect(control.disabled).toBe(disabled);
    expect(root.querySelector('.spin') !== null).toBe(state.status === 'checking');
    expect(root.querySelector('.set-group__note')?.textContent ?? null).toBe(note ? NOTE : null);
    const dot = root.querySelector('.settings-dialog__tab .update-dot--nav');
    expect(dot?.getAttribute('aria-label') ?? null).toBe(state.status === 'available' ? 'An update is available' : null);
    act(() => render(null, root));
  });

  it("names the host's version once it has reported it", () => {
    new FakeHost().install();
    const root = openUpdates();
    act(() => updaterStore.setState({ installed: '1.6.0' }));
    expect(root.querySelector('.set-row__label')?.textContent).toBe("You're on Lumivane 1.6.0");
    act(() => render(null, root));
  });

  it('starts a manual check from its button', async () => {
    const fake = new FakeHost().install();
    fake.handle('managed_install', () => false);
    fake.handle('plugin:updater|check', () => new Promise(() => {}));
    const root = openUpdates();
    act(() => root.querySelector<HTMLButtonElement>('.set-row__control button')!.click());
    await vi.waitFor(() => expect(fake.callsOf('plugin:updater|check')).toHaveLength(1));
    expect(root.querySelector('.set-row__hint')?.textContent).toBe('Checking…');
    act(() => render(null, root));
  });
});

describe('the sidebar', () => {
  it('marks the settings button while an update is available and opens the Updates tab', async () => {
    new FakeHost().install();
    await store.hydrate();
    const root = document.createElement('div');
    document.body.append(root);
    act(() => render(<App />, root));
    const settings = () => root.querySelector<HTMLButtonElement>(`.app__rail-item[aria-label="Settings"]`)!;
    expect(settings().title).toBe('Settings');
    expect(settings().querySelector('.update-dot')).toBeNull();
    act(() => updaterStore.setState({ status: 'available', version: '1.6.0' }));
    expect(settings().title).toBe('An update is available');
    expect(settings().querySelector('.update-dot--rail')?.getAttribute('aria-label')).toBe('An update is available');
    act(() => settings().click());
    expect(uiStore.getState().settingsTab).toBe('updates');
    act(() => render(null, root));
  });
});
