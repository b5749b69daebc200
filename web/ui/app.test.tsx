import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { store } from '../services/store';
import { App } from './app';
import { uiStore } from '../services/ui-store';

describe('the Today list', () => {
  it('adds, selects and completes a task', async () => {
    await store.hydrate();
    const root = document.createElement('div');
    document.body.append(root);
    act(() => render(<App />, root));

    const input = root.querySelector<HTMLInputElement>('.quick-add__input')!;
    act(() => {
      input.value = 'Buy bread';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => {
      root.querySelector('form.quick-add')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    const row = () => root.querySelector('.today-page .task-row');
    expect(row()?.textContent).toContain('Buy bread');
    expect(input.value).toBe('');

    act(() => root.querySelector<HTMLButtonElement>('.task-row__title')!.click());
    expect(root.querySelector<HTMLInputElement>('.task-detail__title')?.value).toBe('Buy bread');

    act(() => root.querySelector<HTMLButtonElement>('.task-row__check')!.click());
    expect(root.querySelector('.task-row--done')?.textContent).toContain('Buy bread');
    expect(uiStore.getState().toast?.text).toBe('Completed "Buy bread"');
    act(() => render(null, root));
  });
});
