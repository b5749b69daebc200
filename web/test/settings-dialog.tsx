import { render } from 'preact';
import { act } from 'preact/test-utils';
import { uiStore } from '../services/ui-store';
import { SettingsDialog } from '../ui/settings-dialog';

/** Renders the settings dialog open on `tab` into `root` (a new element in the body unless given). */
export function openSettingsOn(tab: string, root: HTMLElement = document.body.appendChild(document.createElement('div'))): HTMLElement {
  act(() => render(<SettingsDialog />, root));
  act(() => uiStore.getState().openSettings(tab));
  return root;
}
