import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUiStore, TOAST_MS } from './ui-store';

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('hides an ordinary toast after 5 s', () => {
    const ui = createUiStore();
    ui.getState().showToast('Saved');
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(ui.getState().toast?.text).toBe('Saved');
    vi.advanceTimersByTime(1);
    expect(ui.getState().toast).toBeNull();
  });

  it('a replacing toast gets its own 5 s', () => {
    const ui = createUiStore();
    ui.getState().showToast('first');
    vi.advanceTimersByTime(4_000);
    ui.getState().showToast('second');
    vi.advanceTimersByTime(4_000);
    expect(ui.getState().toast?.text).toBe('second');
    vi.advanceTimersByTime(1_000);
    expect(ui.getState().toast).toBeNull();
  });

  it('a sticky toast stays until dismissed, and is not hidden by an earlier timer', () => {
    const ui = createUiStore();
    ui.getState().showToast('ordinary');
    ui.getState().showToast('Downloading update…', null, true);
    vi.advanceTimersByTime(60_000);
    expect(ui.getState().toast).toMatchObject({ text: 'Downloading update…', sticky: true });
    ui.getState().dismissToast();
    expect(ui.getState().toast).toBeNull();
  });

  it('a toast after a sticky one hides again on time', () => {
    const ui = createUiStore();
    ui.getState().showToast('sticky', null, true);
    ui.getState().showToast('Update failed: x');
    vi.advanceTimersByTime(TOAST_MS);
    expect(ui.getState().toast).toBeNull();
  });
});

describe('navigation', () => {
  it('switches to the Today list with a task selected', () => {
    const ui = createUiStore();
    ui.getState().selectTask('old');
    ui.getState().setPage('list');
    ui.getState().setView({ kind: 'smart', id: 'today' });
    ui.getState().selectTask('abc');
    expect(ui.getState()).toMatchObject({ page: 'list', view: { kind: 'smart', id: 'today' }, selectedTaskId: 'abc' });
  });
});
