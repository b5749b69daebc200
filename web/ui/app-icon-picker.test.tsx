import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { authStore } from '../services/auth';
import { APP_ICON_KEY, uiStore } from '../services/ui-store';
import { AppIconPicker } from './app-icon-picker';

afterEach(() => {
  localStorage.clear();
  authStore.setState({ status: 'signed_out', user: null, error: null });
  document.body.innerHTML = '';
});

describe('the app icon picker', () => {
  it('shows every icon, offers those earned and applies a choice', () => {
    uiStore.setState({ appIcon: 'cobalt' });
    const root = document.createElement('div');
    document.body.append(root);
    act(() => render(<AppIconPicker />, root));
    const options = [...root.querySelectorAll<HTMLButtonElement>('.app-icon-picker__option')];
    expect(options.map((o) => o.dataset.icon)).toHaveLength(18);
    // A new, signed-out account has earned none of the conditions of age, level or resolutions.
    expect(options.filter((o) => o.disabled).map((o) => o.dataset.icon)).toEqual([
      'sapphire',
      'emerald',
      'ruby',
      'amethyst',
      'diamond',
      'trophy',
    ]);
    expect(options.find((o) => o.dataset.icon === 'diamond')!.title).toBe('Diamond · not earned yet');
    expect(root.querySelector('[aria-checked="true"]')?.getAttribute('data-icon')).toBe('cobalt');
    expect(root.querySelector<HTMLImageElement>('[data-icon="violet"] img')!.getAttribute('src')).toBe('/app-icons/violet-64.png');

    act(() => options.find((o) => o.dataset.icon === 'violet')!.click());
    expect(localStorage.getItem(APP_ICON_KEY)).toBe('violet');
    expect(root.querySelector('[aria-checked="true"]')?.getAttribute('data-icon')).toBe('violet');
    act(() => render(null, root));
  });
});
