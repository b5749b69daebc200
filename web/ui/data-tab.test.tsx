import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { msImportStore, type MsImportStatus } from '../services/microsoft-import';
import { openSettingsOn } from '../test/settings-dialog';
import { uiStore } from '../services/ui-store';

afterEach(() => {
  act(() => uiStore.getState().closeSettings());
  msImportStore.setState({ status: 'idle' });
  document.body.innerHTML = '';
});

describe('the data tab', () => {
  it.each<[MsImportStatus, string, boolean]>([
    [{ status: 'idle' }, 'No import is under way.', false],
    [{ status: 'reading', count: 1 }, 'Reading your tasks… 1 so far', false],
    [{ status: 'reading', count: 40 }, 'Reading your tasks… 40 so far', false],
    [{ status: 'ready', result: { lists: [], taskCount: 12 } }, '12 tasks read from Microsoft To Do', false],
    [{ status: 'error', key: 'import.msCancelled' }, 'The Microsoft To Do import was cancelled.', true],
    [{ status: 'error', key: 'import.msFailed', params: { reason: 'Try later.' } }, "The Microsoft To Do import didn't work: Try later.", true],
  ])('shows %j as %j', (status, text, isError) => {
    const root = openSettingsOn('data');
    act(() => msImportStore.setState(status));
    const shown = root.querySelector('.data-tab__status');
    expect(shown?.textContent).toBe(text);
    expect(shown?.classList.contains('data-tab__status--error')).toBe(isError);
    expect(root.querySelector('.settings-dialog__tab--active')?.textContent).toBe('Data');
    act(() => render(null, root));
  });
});
