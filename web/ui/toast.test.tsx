import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Toast } from './toast';
import { dismissToast, showToast, uiStore } from '../services/ui-store';

function mount() {
  const root = document.createElement('div');
  document.body.append(root);
  act(() => render(<Toast />, root));
  return root;
}

afterEach(() => {
  act(() => dismissToast());
  document.body.innerHTML = '';
});

describe('Toast', () => {
  it('runs the action, then dismisses', () => {
    const run = vi.fn(() => expect(uiStore.getState().toast).not.toBeNull());
    const root = mount();
    act(() => showToast('Task deleted', { label: 'Undo', run }));
    const button = root.querySelector<HTMLButtonElement>('.toast__action')!;
    expect(button.textContent).toBe('Undo');
    expect(root.querySelector('.toast__close')).toBeNull();
    act(() => button.click());
    expect(run).toHaveBeenCalledOnce();
    expect(root.querySelector('.toast')).toBeNull();
  });

  it('gives a sticky toast a close button labelled Dismiss', () => {
    const root = mount();
    act(() => showToast('Downloading update…', null, true));
    const close = root.querySelector<HTMLButtonElement>('.toast__close')!;
    expect(close.getAttribute('aria-label')).toBe('Dismiss');
    act(() => close.click());
    expect(uiStore.getState().toast).toBeNull();
  });
});
