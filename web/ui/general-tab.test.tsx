import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mergeSettings, SETTINGS_ID } from '../core/model';
import { FakeHost } from '../test/fake-host';
import { MENU_BAR_KEY } from '../services/host/bridge';
import { store } from '../services/store';
import { uiStore } from '../services/ui-store';
import { openSettingsOn } from '../test/settings-dialog';

afterEach(() => {
  act(() => uiStore.getState().closeSettings());
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
  document.body.innerHTML = '';
});

const openGeneral = () => openSettingsOn('general');

const rowOf = (root: HTMLElement, label: string) =>
  [...root.querySelectorAll('.set-row')].find((r) => r.querySelector('.set-row__label')?.textContent === label) ?? null;

describe('the general tab', () => {
  it.each([
    ['Linux x86_64', 'Keep Lumivane in the system tray', 'Your desktop needs a system tray for the icon to show.', false],
    ['Win32', 'Keep Lumivane in the system tray', 'today’s list is one click away.', true],
    ['MacIntel', 'Keep Lumivane in the menu bar', 'running in the menu bar', true],
  ])('inside the host on %s shows %j, starting from the stored choice', (platform, label, hint, on) => {
    vi.stubGlobal('navigator', { platform, userAgent: 'Mozilla/5.0' });
    new FakeHost().install();
    const row = rowOf(openGeneral(), label);
    expect(row?.querySelector('.set-row__hint')?.textContent).toContain(hint);
    expect((row?.querySelector('input[role="switch"]') as HTMLInputElement).checked).toBe(on);
  });

  it('switches the feature and stores the choice', async () => {
    vi.stubGlobal('navigator', { platform: 'Linux x86_64', userAgent: 'Mozilla/5.0' });
    const host = new FakeHost().install().handle('set_menu_bar', () => null);
    const input = rowOf(openGeneral(), 'Keep Lumivane in the system tray')!.querySelector('input') as HTMLInputElement;
    act(() => input.click());
    expect(localStorage.getItem(MENU_BAR_KEY)).toBe('1');
    expect(input.checked).toBe(true);
    await vi.waitFor(() => expect(host.callsOf('set_menu_bar').map((c) => (c.args as { on: boolean }).on)).toEqual([true]));
  });

  it('shows no tray switch on the web', () => {
    expect(rowOf(openGeneral(), 'Keep Lumivane in the system tray')).toBeNull();
  });

  it('turns the completion sound off and on', () => {
    const input = rowOf(openGeneral(), 'Play a sound when a task is done')!.querySelector('input') as HTMLInputElement;
    expect(input.checked).toBe(true);
    act(() => input.click());
    expect(mergeSettings(store.getState().settings[SETTINGS_ID]).completionSound).toBe(false);
    act(() => input.click());
    expect(mergeSettings(store.getState().settings[SETTINGS_ID]).completionSound).toBe(true);
  });
});
