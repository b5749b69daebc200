import { APP_ICONS, DEFAULT_APP_ICON } from '../core/app-icons';
import { createSubscribers } from '../core/subscribers';

export type Page = 'list';
export type View = { kind: 'smart' | 'list' | 'tag' | 'filter' | 'search'; id: string };

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  text: string;
  action: ToastAction | null;
  sticky: boolean;
}

export interface UiState {
  page: Page;
  view: View;
  selectedTaskId: string | null;
  toast: Toast | null;
  /** The open settings tab, or null while the dialog is closed. */
  settingsTab: string | null;
  /** The app icon in effect. */
  appIcon: string;
}

export interface UiActions {
  setPage(page: Page): void;
  setView(view: View): void;
  selectTask(id: string | null): void;
  showToast(text: string, action?: ToastAction | null, sticky?: boolean): void;
  dismissToast(): void;
  openSettings(tab?: string): void;
  closeSettings(): void;
}

export const TOAST_MS = 5_000;
export const APP_ICON_KEY = 'lumivane.appIcon';

function storedAppIcon(): string {
  try {
    const id = globalThis.localStorage?.getItem(APP_ICON_KEY);
    if (id && APP_ICONS.some((i) => i.id === id)) return id;
  } catch {
    // storage may be unavailable
  }
  return DEFAULT_APP_ICON;
}

/** The main window's interface state, apart from any component. */
export function createUiStore() {
  const subscribers = createSubscribers();
  let toastTimer: ReturnType<typeof setTimeout> | null = null;
  let nextToastId = 1;

  const set = (patch: Partial<UiState>) => {
    state = { ...state, ...patch };
    subscribers.notify();
  };

  const actions: UiActions = {
    setPage: (page) => set({ page }),
    setView: (view) => set({ view, selectedTaskId: null }),
    selectTask: (id) => set({ selectedTaskId: id }),
    showToast(text, action = null, sticky = false) {
      try {
        if (toastTimer !== null) clearTimeout(toastTimer);
        toastTimer = null;
        const toast: Toast = { id: nextToastId++, text: String(text), action: action ?? null, sticky: !!sticky };
        set({ toast });
        if (!toast.sticky) {
          toastTimer = setTimeout(() => {
            toastTimer = null;
            if (state.toast?.id === toast.id) set({ toast: null });
          }, TOAST_MS);
        }
      } catch {
        // a toast never fails its caller
      }
    },
    dismissToast() {
      if (toastTimer !== null) clearTimeout(toastTimer);
      toastTimer = null;
      if (state.toast) set({ toast: null });
    },
    openSettings: (tab = 'general') => set({ settingsTab: tab }),
    closeSettings: () => set({ settingsTab: null }),
  };

  let state: UiState & UiActions = {
    page: 'list',
    view: { kind: 'smart', id: 'today' },
    selectedTaskId: null,
    toast: null,
    settingsTab: null,
    appIcon: storedAppIcon(),
    ...actions,
  };

  return {
    getState: () => state,
    setState: (patch: Partial<UiState>) => set(patch),
    subscribe: subscribers.subscribe,
  };
}

export type UiStore = ReturnType<typeof createUiStore>;

export const uiStore = createUiStore();

export const showToast: UiActions['showToast'] = (...args) => uiStore.getState().showToast(...args);
export const dismissToast: UiActions['dismissToast'] = () => uiStore.getState().dismissToast();
