import type { CalendarState } from '../core/calendar/events';
import { todayStr } from '../core/dates';
import { getLocale, t } from '../core/i18n';
import { menuBarFeedOf, tickMatches, type MenuBarFeed, type MenuBarRows, type ThemeSnapshot } from '../core/menu-bar/feed';
import { buildQuickAddInput } from '../core/parse/quick-add-input';
import { smartListDefaultDate } from '../core/planning/views';
import type { VuntState } from '../core/store/vunt-store';
import { ownRow } from '../core/store/tables';
import { calendarStore } from './calendar';
import { writeDeviceKey } from './device-storage';
import { hostPlatform, isDesktopHost, MENU_BAR_KEY, MENU_BAR_TOLD_KEY, menuBarOn } from './host/bridge';
import { emitMenuBar, listenMenuBar, openMainFromMenuBar, setMenuBar, setMenuBarCount, type MenuBarLabels } from './host/menu-bar';
import { sendSystemNotification } from './notifications';
import { habitTickSound, playCompletionSound } from './sound';
import { store, whenHydrated } from './store';
import { replanSync, syncNow } from './sync';
import { uiStore } from './ui-store';

export { menuBarOn };
export type { MenuBarLabels };

/** The delay that gathers a burst of changes into one feed. */
export const FEED_DELAY_MS = 250;
/** The feed is rebuilt this often even without changes: labels and tones follow the clock. */
export const FEED_REFRESH_MS = 60_000;
/** "add" lines longer than this are not from a person typing and are ignored. */
export const MAX_ADD_LENGTH = 10_000;
/** Ids longer than this name no row. */
const MAX_ID_LENGTH = 256;

type Readable<T> = { getState(): T; subscribe(listener: () => void): () => void };

/** What the bridge works on; the page's own services unless a test gives others. */
export interface MenuBarDeps {
  store: Readable<VuntState>;
  calendar: Readable<CalendarState>;
  ui: { getState(): { setPage(page: 'list'): void; setView(view: { kind: 'smart'; id: string }): void; selectTask(id: string | null): void } };
  whenHydrated(): Promise<void>;
  loadSync(): Promise<{ syncNow(): Promise<unknown>; replanSync(): void }>;
  playCompletionSound(): void;
  habitTickSound(habitId: string, date: string): void;
  notify(title: string, body: string): Promise<boolean>;
  root(): HTMLElement | null;
  now(): number;
}

export interface MenuBarBridge {
  setMenuBarOn(on: boolean): void;
  initMenuBar(): Promise<void>;
  syncMenuBar(): Promise<void>;
  scheduleMenuBarFeed(): void;
  sendMenuBarFeed(): Promise<void>;
  buildMenuBarFeed(now?: number): { feed: MenuBarFeed; left: number };
  applyMenuBarCommand(command: unknown): void;
  noticeStillRunning(): Promise<void>;
  /** Stops the timers, listeners and subscriptions (a page keeps them for its life). */
  dispose(): void;
}

/** Waits for a call to the host; a failure is swallowed. */
async function quietly(call: () => Promise<unknown>): Promise<void> {
  try {
    await call();
  } catch {
    // background feature: nothing to tell the user
  }
}

/** The tray tooltip: what is left today, with the language's plural forms. */
export function trayTooltipText(count: number): string {
  return count === 0 ? t('menuBar.tooltipNone') : t('menuBar.tooltip', { count });
}

/** The texts of the tray icon in the current language. */
export function menuBarLabels(): MenuBarLabels {
  return { open: t('menuBar.open'), quit: t('menuBar.quit'), tooltip: trayTooltipText(0) };
}

/** The main window's theme attribute and the custom properties set in its root element's style. */
export function themeSnapshot(root: HTMLElement | null = globalThis.document?.documentElement ?? null): ThemeSnapshot {
  const vars: Record<string, string> = {};
  if (!root) return { mode: 'light', vars };
  for (let i = 0; i < root.style.length; i++) {
    const name = root.style.item(i);
    if (name.startsWith('--')) vars[name] = root.style.getPropertyValue(name).trim();
  }
  return { mode: root.getAttribute('data-theme') || 'light', vars };
}

const text = (value: unknown, max: number): string | null => (typeof value === 'string' && value.length <= max ? value : null);

export function createMenuBarBridge(deps: MenuBarDeps): MenuBarBridge {
  let sentMenuBarKey = '';
  let sentFeedJson = '';
  let sentCountKey = '';
  let feedTimer: ReturnType<typeof setTimeout> | null = null;
  let started = false;
  const stops: (() => void)[] = [];

  const bridge: MenuBarBridge = {
    setMenuBarOn(on) {
      writeDeviceKey(MENU_BAR_KEY, on ? '1' : '0');
      sentMenuBarKey = '';
      void bridge.syncMenuBar();
      deps
        .loadSync()
        .then((sync) => sync.replanSync())
        .catch(() => {});
    },

    async syncMenuBar() {
      const on = menuBarOn();
      const labels = menuBarLabels();
      const key = JSON.stringify([on, labels]);
      if (key === sentMenuBarKey) return;
      // Recorded before the call: a second sync meanwhile sends nothing.
      sentMenuBarKey = key;
      await quietly(() => setMenuBar(on, labels));
      // set_menu_bar has just reset the tooltip to the zero text: the next feed and count go out whatever was sent.
      sentFeedJson = '';
      sentCountKey = '';
      bridge.scheduleMenuBarFeed();
    },

    async initMenuBar() {
      if (started || !isDesktopHost()) return;
      started = true;
      await deps.whenHydrated();
      await bridge.syncMenuBar();
      for (const [event, handler] of [
        ['command', (payload: unknown) => bridge.applyMenuBarCommand(payload)],
        ['hidden', () => void bridge.noticeStillRunning()],
      ] as const) {
        try {
          stops.push(await listenMenuBar(event, handler));
        } catch {
          // without the event the feature only loses that event
        }
      }
      const schedule = () => bridge.scheduleMenuBarFeed();
      stops.push(deps.store.subscribe(schedule), deps.calendar.subscribe(schedule));
      const root = deps.root();
      if (root && typeof MutationObserver === 'function') {
        const observer = new MutationObserver(schedule);
        observer.observe(root, { attributes: true, attributeFilter: ['style', 'data-theme', 'lang'] });
        stops.push(() => observer.disconnect());
      }
      const interval = setInterval(schedule, FEED_REFRESH_MS);
      stops.push(() => clearInterval(interval));
      bridge.scheduleMenuBarFeed();
    },

    scheduleMenuBarFeed() {
      if (feedTimer !== null) clearTimeout(feedTimer);
      feedTimer = setTimeout(() => void bridge.sendMenuBarFeed(), FEED_DELAY_MS);
    },

    async sendMenuBarFeed() {
      if (feedTimer !== null) clearTimeout(feedTimer);
      feedTimer = null;
      if (!menuBarOn()) return;
      // A change of language reaches the menu texts this way.
      void bridge.syncMenuBar();
      let built: { feed: MenuBarFeed; left: number };
      try {
        built = bridge.buildMenuBarFeed();
      } catch (err) {
        console.warn('menu bar: feed not built', err);
        return;
      }
      const json = JSON.stringify(built.feed);
      const countKey = `${built.left}|${getLocale()}`;
      const sendFeed = json !== sentFeedJson;
      const sendCount = countKey !== sentCountKey;
      sentFeedJson = json;
      sentCountKey = countKey;
      if (sendFeed) await quietly(() => emitMenuBar('feed', built.feed));
      if (sendCount) await quietly(() => setMenuBarCount(trayTooltipText(built.left)));
    },

    buildMenuBarFeed(now = deps.now()) {
      const state = deps.store.getState();
      const rows: MenuBarRows = { tasks: state.tasks, lists: state.lists, habits: state.habits, habitLogs: state.habitLogs, settings: state.settings };
      const root = deps.root();
      return menuBarFeedOf(
        { rows, calendar: deps.calendar.getState(), theme: themeSnapshot(root), locale: getLocale(), lang: root?.getAttribute('lang') || getLocale() },
        now,
      );
    },

    applyMenuBarCommand(command) {
      try {
        applyCommand(command);
      } catch (err) {
        console.warn('menu bar: command failed', err);
      }
    },

    async noticeStillRunning() {
      try {
        const storage = globalThis.localStorage;
        if (storage.getItem(MENU_BAR_TOLD_KEY) !== null) return;
        storage.setItem(MENU_BAR_TOLD_KEY, '1');
      } catch {
        return; // without storage the notice would come at every close
      }
      const platform = hostPlatform();
      const body = t(platform === 'mac' ? 'menuBar.stillRunningMac' : platform === 'windows' ? 'menuBar.stillRunningTray' : 'menuBar.stillRunningLinux');
      await deps.notify(t('menuBar.stillRunningTitle'), body);
    },

    dispose() {
      if (feedTimer !== null) clearTimeout(feedTimer);
      feedTimer = null;
      for (const stop of stops.splice(0)) stop();
    },
  };

  // The panel's commands are outside input: any shape, any id.
  function applyCommand(command: unknown): void {
    if (!command || typeof command !== 'object' || Array.isArray(command)) return;
    const { kind, id, text: line, due } = command as Record<string, unknown>;
    const state = deps.store.getState();
    const now = deps.now();
    const today = todayStr(now);
    switch (kind) {
      case 'ready':
        sentFeedJson = '';
        bridge.scheduleMenuBarFeed();
        deps
          .loadSync()
          .then((sync) => sync.syncNow())
          .catch(() => {});
        return;
      case 'tick': {
        const task = ownRow(state.tasks, text(id, MAX_ID_LENGTH));
        if (!task || task.deleted || task.status !== 'open') return;
        // A tick completes the occurrence the panel showed, never the one a repeat has moved on to.
        if (!tickMatches(task, due)) return;
        deps.playCompletionSound();
        state.completeTask(task.id);
        return;
      }
      case 'habit': {
        // A panel shown before a habit was archived or deleted still lists it.
        const habit = ownRow(state.habits, text(id, MAX_ID_LENGTH));
        if (!habit || habit.deleted || habit.archived) return;
        deps.habitTickSound(habit.id, today);
        state.cycleHabit(habit.id, today);
        return;
      }
      case 'add': {
        const raw = text(line, MAX_ADD_LENGTH);
        if (raw === null) return;
        // A list named in the line is made only with its task.
        const built = buildQuickAddInput(state, raw, { estimates: true, now, titleRequired: true });
        if (!built) return;
        const dueOn = built.input.due ?? { date: smartListDefaultDate('today', now), time: null };
        const task = deps.store.getState().addTask({ ...built.input, due: dueOn });
        if (!task) return;
        const dueDate = task.due?.date ?? null;
        const message = dueDate !== null && dueDate <= today ? null : t('quickAdd.added', { title: task.title });
        void quietly(() => emitMenuBar('added', { message }));
        return;
      }
      case 'open': {
        const task = ownRow(state.tasks, text(id, MAX_ID_LENGTH));
        if (task && !task.deleted) {
          const ui = deps.ui.getState();
          ui.setPage('list');
          ui.setView({ kind: 'smart', id: 'today' });
          ui.selectTask(task.id);
        }
        void quietly(openMainFromMenuBar);
        return;
      }
      default:
        return;
    }
  }

  return bridge;
}

const menuBar = createMenuBarBridge({
  store,
  calendar: calendarStore,
  ui: uiStore,
  whenHydrated,
  // The boot loads the sync module anyway; a chunk of its own would buy nothing.
  loadSync: async () => ({ syncNow, replanSync }),
  playCompletionSound,
  habitTickSound,
  notify: sendSystemNotification,
  root: () => globalThis.document?.documentElement ?? null,
  now: () => Date.now(),
});

/** Stores the user's choice, switches the native side and lets the sync engine take it up. */
export const setMenuBarOn = (on: boolean): void => menuBar.setMenuBarOn(on);
/** Starts the bridge inside the host, once the store has loaded; the boot calls it once. */
export const initMenuBar = (): Promise<void> => menuBar.initMenuBar();
export const syncMenuBar = (): Promise<void> => menuBar.syncMenuBar();
export const scheduleMenuBarFeed = (): void => menuBar.scheduleMenuBarFeed();
export const sendMenuBarFeed = (): Promise<void> => menuBar.sendMenuBarFeed();
export const buildMenuBarFeed = (now?: number): { feed: MenuBarFeed; left: number } => menuBar.buildMenuBarFeed(now);
export const applyMenuBarCommand = (command: unknown): void => menuBar.applyMenuBarCommand(command);
export const noticeStillRunning = (): Promise<void> => menuBar.noticeStillRunning();
