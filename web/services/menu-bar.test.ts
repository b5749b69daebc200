import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCalendarStore } from '../core/calendar/calendar-store';
import { ENGLISH_CATALOGUE, loadCatalogue } from '../core/catalogues';
import { setLocale } from '../core/i18n';
import type { MenuBarFeed } from '../core/menu-bar/feed';
import type { Task } from '../core/model';
import { createVuntStore, type TaskInput, type VuntStore } from '../core/store/vunt-store';
import { FakeHost } from '../test/fake-host';
import { MENU_BAR_KEY, MENU_BAR_TOLD_KEY } from './host/bridge';
import { createMenuBarBridge, MAX_ADD_LENGTH, trayTooltipText, type MenuBarBridge } from './menu-bar';
import { createUiStore } from './ui-store';

// The DOM delivers attribute changes on its own timer, which fake timers do not drive.
const realSetTimeout = globalThis.setTimeout;
const domSettled = () => new Promise((resolve) => realSetTimeout(resolve, 5));

// Tuesday 10 June 2025, 15:00 local time.
const START = new Date(2025, 5, 10, 15, 0);

interface Setup {
  host: FakeHost;
  store: VuntStore;
  bridge: MenuBarBridge;
  ui: ReturnType<typeof createUiStore>;
  root: HTMLElement;
  sync: { syncNow: ReturnType<typeof vi.fn>; replanSync: ReturnType<typeof vi.fn> };
  notify: ReturnType<typeof vi.fn>;
  sounds: { playCompletionSound: ReturnType<typeof vi.fn>; habitTickSound: ReturnType<typeof vi.fn> };
  feeds(): MenuBarFeed[];
  counts(): string[];
  menus(): { on: boolean; labels: Record<string, string> }[];
}

let current: Setup | null = null;

function setup({ platform = 'Win32', stored = null as string | null } = {}): Setup {
  vi.stubGlobal('navigator', { platform, userAgent: 'Mozilla/5.0' });
  if (stored !== null) localStorage.setItem(MENU_BAR_KEY, stored);
  const host = new FakeHost().install();
  for (const cmd of ['set_menu_bar', 'menu_bar_count', 'menu_bar_open_main']) host.handle(cmd, () => null);
  const store = createVuntStore();
  const ui = createUiStore();
  const root = document.createElement('div');
  root.setAttribute('data-theme', 'light');
  root.setAttribute('lang', 'en');
  const sync = { syncNow: vi.fn(async () => undefined), replanSync: vi.fn() };
  const notify = vi.fn(async () => true);
  const sounds = { playCompletionSound: vi.fn(), habitTickSound: vi.fn() };
  const bridge = createMenuBarBridge({
    store,
    calendar: createCalendarStore(),
    ui,
    whenHydrated: async () => {},
    loadSync: async () => sync,
    ...sounds,
    notify,
    root: () => root,
    now: () => Date.now(),
  });
  current = {
    host, store, bridge, ui, root, sync, notify, sounds,
    feeds: () => host.callsOf('plugin:event|emit').filter((c) => (c.args as { event: string }).event === 'menubar:feed').map((c) => (c.args as { payload: MenuBarFeed }).payload),
    counts: () => host.callsOf('menu_bar_count').map((c) => (c.args as { tooltip: string }).tooltip),
    menus: () => host.callsOf('set_menu_bar').map((c) => c.args as { on: boolean; labels: Record<string, string> }),
  };
  return current;
}

async function started(options?: Parameters<typeof setup>[0]): Promise<Setup> {
  const s = setup(options);
  await s.bridge.initMenuBar();
  await vi.advanceTimersByTimeAsync(250);
  return s;
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
});

afterEach(() => {
  current?.bridge.dispose();
  current = null;
  FakeHost.uninstall();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  setLocale('en', ENGLISH_CATALOGUE);
});

describe('trayTooltipText', () => {
  it.each([
    ['en', 0, 'Lumivane: nothing left today'],
    ['en', 1, 'Lumivane: 1 thing left today'],
    ['en', 2, 'Lumivane: 2 things left today'],
    ['de', 0, 'Lumivane: heute nichts mehr offen'],
    ['de', 1, 'Lumivane: heute noch 1 Sache offen'],
    ['de', 2, 'Lumivane: heute noch 2 Sachen offen'],
  ] as const)('in %s for %d', async (locale, count, expected) => {
    setLocale(locale, await loadCatalogue(locale));
    expect(trayTooltipText(count)).toBe(expected);
  });
});

describe('switching the native side', () => {
  it.each([
    ['Win32', null, true],
    ['Linux x86_64', null, false],
    ['Linux x86_64', '1', true],
    ['Win32', '0', false],
  ])('at start on %s with %j stored, calls set_menu_bar once with on = %s', async (platform, stored, on) => {
    const s = await started({ platform, stored });
    expect(s.menus()).toEqual([{ on, labels: { open: 'Open Lumivane', quit: 'Quit Lumivane', tooltip: 'Lumivane: nothing left today' } }]);
  });

  it('builds and sends nothing while the feature is off', async () => {
    const s = await started({ stored: '0' });
    const build = vi.spyOn(s.bridge, 'buildMenuBarFeed');
    s.store.getState().addTask({ title: 'a', due: { date: '2025-06-10', time: null } });
    s.bridge.applyMenuBarCommand({ kind: 'ready' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(build).not.toHaveBeenCalled();
    expect(s.feeds()).toEqual([]);
    expect(s.counts()).toEqual([]);
  });

  it('re-sends the menu and the count after a change of language', async () => {
    const s = await started();
    expect(s.counts()).toEqual(['Lumivane: nothing left today']);
    setLocale('fr', await loadCatalogue('fr'));
    s.root.setAttribute('lang', 'fr');
    await domSettled();
    await vi.advanceTimersByTimeAsync(250);
    await vi.advanceTimersByTimeAsync(250);
    expect(s.menus().map((m) => m.labels.quit)).toEqual(['Quit Lumivane', 'Quitter Lumivane']);
    // The count goes out with the next feed, and again after set_menu_bar has reset the tooltip.
    expect(s.counts()).toEqual(['Lumivane: nothing left today', "Lumivane : plus rien aujourd'hui", "Lumivane : plus rien aujourd'hui"]);
    expect(s.feeds().at(-1)).toMatchObject({ lang: 'fr', title: "Aujourd'hui" });
  });

  it('sends the count again after switching off and on with as much left', async () => {
    const s = await started();
    s.store.getState().addTask({ title: 'a', due: { date: '2025-06-10', time: null } });
    await vi.advanceTimersByTimeAsync(250);
    s.bridge.setMenuBarOn(false);
    await vi.advanceTimersByTimeAsync(250);
    s.bridge.setMenuBarOn(true);
    await vi.advanceTimersByTimeAsync(250);
    expect(s.menus().map((m) => m.on)).toEqual([true, false, true]);
    expect(s.counts()).toEqual(['Lumivane: nothing left today', 'Lumivane: 1 thing left today', 'Lumivane: 1 thing left today']);
    expect(localStorage.getItem(MENU_BAR_KEY)).toBe('1');
    expect(s.sync.replanSync).toHaveBeenCalledTimes(2);
  });

  it('does not retry a failed set_menu_bar', async () => {
    const s = setup();
    s.host.handle('set_menu_bar', () => {
      throw 'the notification-area icon is not available';
    });
    await s.bridge.initMenuBar();
    await vi.advanceTimersByTimeAsync(60_250);
    expect(s.menus()).toHaveLength(1);
    expect(s.feeds()).toHaveLength(1);
  });

  it('sends set_menu_bar once for overlapping syncs', async () => {
    const s = setup();
    await Promise.all([s.bridge.syncMenuBar(), s.bridge.syncMenuBar()]);
    expect(s.menus()).toHaveLength(1);
  });
});

describe('sending the feed', () => {
  it('sends one feed 250 ms after the last of changes 100 ms apart', async () => {
    const s = await started();
    s.store.getState().addTask({ title: 'a', due: { date: '2025-06-10', time: null } });
    await vi.advanceTimersByTimeAsync(100);
    s.store.getState().addTask({ title: 'b', due: { date: '2025-06-10', time: null } });
    await vi.advanceTimersByTimeAsync(249);
    expect(s.feeds()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.feeds()).toHaveLength(2);
    expect(s.feeds()[1].sections[0].rows.map((r) => r.title)).toEqual(['a', 'b']);
    expect(s.counts().at(-1)).toBe('Lumivane: 2 things left today');
  });

  it('does not send an unchanged feed on the minute, but does after "ready"', async () => {
    const s = await started();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(s.feeds()).toHaveLength(1);
    s.host.deliver('menubar:cmd', { kind: 'ready' });
    await vi.advanceTimersByTimeAsync(249);
    expect(s.feeds()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.feeds()).toHaveLength(2);
    expect(s.feeds()[1]).toEqual(s.feeds()[0]);
    expect(s.counts()).toHaveLength(1);
    expect(s.sync.syncNow).toHaveBeenCalledOnce();
  });

  it('follows the main window: a due time passing, a theme property, the theme', async () => {
    const s = setup();
    s.store.getState().addTask({ title: 'call', due: { date: '2025-06-10', time: '15:01' } });
    await s.bridge.initMenuBar();
    await vi.advanceTimersByTimeAsync(250);
    // The theming code sets properties through the style attribute, which the DOM here only reports when set whole.
    s.root.setAttribute('style', '--accent: #ff0000');
    await domSettled();
    await vi.advanceTimersByTimeAsync(250);
    s.root.setAttribute('data-theme', 'dark');
    await domSettled();
    await vi.advanceTimersByTimeAsync(250);
    // The minute ticks at 15:01 (still the due minute) and 15:02 (past it).
    await vi.advanceTimersByTimeAsync(120_000);
    const feeds = s.feeds();
    expect(feeds.map((f) => [f.theme.mode, f.theme.vars['--accent'] ?? null, f.sections[0].rows[0].tone])).toEqual([
      ['light', null, 'muted'],
      ['light', '#ff0000', 'muted'],
      ['dark', '#ff0000', 'muted'],
      ['dark', '#ff0000', 'danger'],
    ]);
  });
});

describe('commands from the panel', () => {
  const tasksOf = (s: Setup) => Object.values(s.store.getState().tasks);

  it.each<[string, unknown]>([
    ['null', null],
    ['a number', 5],
    ['a text', 'tick'],
    ['a list', [{ kind: 'tick' }]],
    ['no kind', {}],
    ['an unknown kind', { kind: 'delete', id: 'task00000001' }],
    ['an inherited kind', { kind: 'constructor' }],
    ['a tick without an id', { kind: 'tick' }],
    ['a tick with a number id', { kind: 'tick', id: 7 }],
    ['a tick for "constructor"', { kind: 'tick', id: 'constructor' }],
    ['a tick for "__proto__"', { kind: 'tick', id: '__proto__' }],
    ['a tick for "toString"', { kind: 'tick', id: 'toString' }],
    ['a tick for a huge id', { kind: 'tick', id: 'x'.repeat(100_000) }],
    ['a habit for "constructor"', { kind: 'habit', id: 'constructor' }],
    ['a habit for "__proto__"', { kind: 'habit', id: '__proto__' }],
    ['a habit with an object id', { kind: 'habit', id: { toString: () => 'h' } }],
    ['an add without text', { kind: 'add' }],
    ['an add with a number', { kind: 'add', text: 12 }],
    ['an add of spaces', { kind: 'add', text: '   ' }],
    ['an add of a huge text', { kind: 'add', text: 'a'.repeat(MAX_ADD_LENGTH + 1) }],
    ['an add without a title', { kind: 'add', text: 'tomorrow #home' }],
    ['an add of a new list and a date only', { kind: 'add', text: '~Groceries tomorrow' }],
    ['an open for "constructor"', { kind: 'open', id: 'constructor' }],
  ])('ignores %s: no row, no reply, no failure', async (_, command) => {
    const s = await started();
    s.store.getState().addTask({ title: 'kept', due: { date: '2025-06-10', time: null } });
    const before = s.store.getState();
    const ui = s.ui.getState();
    const emits = s.host.callsOf('plugin:event|emit').length;
    expect(() => s.bridge.applyMenuBarCommand(command)).not.toThrow();
    s.host.deliver('menubar:cmd', command);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.store.getState()).toBe(before);
    expect(s.ui.getState()).toBe(ui);
    expect(s.host.callsOf('plugin:event|emit')).toHaveLength(emits);
    expect(s.sounds.playCompletionSound).not.toHaveBeenCalled();
  });

  it.each<[string, (s: Setup) => string, boolean, string]>([
    ['an open task', (s) => s.store.getState().addTask({ title: 'a' })!.id, true, 'done'],
    ['a done task', (s) => {
      const id = s.store.getState().addTask({ title: 'a' })!.id;
      s.store.getState().completeTask(id);
      return id;
    }, false, 'done'],
    ['a deleted task', (s) => {
      const id = s.store.getState().addTask({ title: 'a' })!.id;
      s.store.getState().deleteTask(id);
      return id;
    }, false, 'open'],
    ['a task with an unfinished subtask while subtasks come first', (s) => {
      s.store.getState().updateSettings({ subtasksFirst: true });
      const id = s.store.getState().addTask({ title: 'a' })!.id;
      s.store.getState().updateTask(id, { subtasks: [{ id: 'sub000000001', title: 's', done: false }] });
      return id;
    }, true, 'open'],
  ])('tick on %s: sound %s, then %s', async (_, make, sound, status) => {
    const s = await started();
    const id = make(s);
    s.bridge.applyMenuBarCommand({ kind: 'tick', id });
    expect(s.sounds.playCompletionSound).toHaveBeenCalledTimes(sound ? 1 : 0);
    expect(s.store.getState().tasks[id].status).toBe(status);
  });

  // Each tick is a due date as the panel sends it; `absent` sends a tick without one.
  it.each<[string, Partial<Task>, (s: Setup, id: string) => void, unknown[], string[], string | null]>([
    ['two ticks of a daily task', { recurrence: { freq: 'daily', interval: 1 } }, () => {}, ['2025-06-10', '2025-06-10'], ['2025-06-10'], '2025-06-11'],
    ['a pending tick after another device completed that occurrence', { recurrence: { freq: 'daily', interval: 1 } },
      (s, id) => void s.store.getState().completeTask(id), ['2025-06-10'], ['2025-06-10'], '2025-06-11'],
    ['a tick of the occurrence the repeat moved on to', { recurrence: { freq: 'daily', interval: 1 } },
      (s, id) => void s.store.getState().completeTask(id), ['2025-06-11'], ['2025-06-10', '2025-06-11'], '2025-06-12'],
    ['a tick without a date of a repeating task', { recurrence: { freq: 'daily', interval: 1 } }, () => {}, ['absent'], [], '2025-06-10'],
    ['a tick without a date of a task that does not repeat', {}, () => {}, ['absent'], ['2025-06-10'], '2025-06-10'],
    ['a tick of a task moved to another day since', {}, (s, id) => void s.store.getState().updateTask(id, { due: { date: '2025-06-12', time: null } }),
      ['2025-06-10'], [], '2025-06-12'],
    ['ticks whose date is no date', { recurrence: { freq: 'daily', interval: 1 } }, () => {}, [null, 20250610, '2025-06-10T00:00', ['2025-06-10']], [], '2025-06-10'],
  ])('%s', async (_, fields, meanwhile, ticks, doneDates, dueAfter) => {
    const s = await started();
    const id = s.store.getState().addTask({ title: 'stretch', due: { date: '2025-06-10', time: null }, ...fields } as TaskInput)!.id;
    meanwhile(s, id);
    const doneBefore = tasksOf(s).filter((t) => t.status === 'done').length;
    for (const due of ticks) s.host.deliver('menubar:cmd', due === 'absent' ? { kind: 'tick', id } : { kind: 'tick', id, due });
    const done = tasksOf(s).filter((t) => t.status === 'done').map((t) => t.due?.date).sort();
    expect(done).toEqual(doneDates);
    expect(s.store.getState().tasks[id].due?.date ?? null).toBe(dueAfter);
    // The sound goes with each completion the ticks made, and only then.
    expect(s.sounds.playCompletionSound).toHaveBeenCalledTimes(done.length - doneBefore);
  });

  it.each([
    ['an archived habit', { archived: true }],
    ['a deleted habit', { deleted: true }],
  ])('refuses a tick of %s: no sound, no log', async (_, fields) => {
    const s = await started();
    (s.store.getState().habits as Record<string, unknown>).water0000001 = {
      id: 'water0000001', createdAt: 1, updatedAt: 1, deleted: false, name: 'Water', icon: '', goal: 3, sortOrder: 0, archived: false, ...fields,
    };
    const before = s.store.getState();
    s.host.deliver('menubar:cmd', { kind: 'habit', id: 'water0000001' });
    expect(s.sounds.habitTickSound).not.toHaveBeenCalled();
    expect(s.store.getState()).toBe(before);
    expect(s.store.getState().habitLogs).toEqual({});
  });

  it('makes a list named in an added line together with its task, and reuses one that exists', async () => {
    const s = await started();
    s.host.deliver('menubar:cmd', { kind: 'add', text: '~Groceries milk tomorrow' });
    s.host.deliver('menubar:cmd', { kind: 'add', text: '~groceries bread' });
    const lists = Object.values(s.store.getState().lists).filter((l) => !l.deleted);
    expect(lists.map((l) => l.name)).toEqual(['Groceries']);
    expect(tasksOf(s).map((t) => [t.title, t.listId, t.due?.date])).toEqual([
      ['milk', lists[0].id, '2025-06-11'],
      ['bread', lists[0].id, '2025-06-10'],
    ]);
  });

  it('cycles a habit for today with its sound first', async () => {
    const s = await started();
    (s.store.getState().habits as Record<string, unknown>).water0000001 = {
      id: 'water0000001', createdAt: 1, updatedAt: 1, deleted: false, name: 'Water', icon: '', goal: 3, sortOrder: 0, archived: false,
    };
    s.host.deliver('menubar:cmd', { kind: 'habit', id: 'water0000001' });
    expect(s.sounds.habitTickSound).toHaveBeenCalledWith('water0000001', '2025-06-10');
    expect(Object.values(s.store.getState().habitLogs).map((l) => [l.date, l.count])).toEqual([['2025-06-10', 1]]);
    await vi.advanceTimersByTimeAsync(250);
    expect(s.feeds().at(-1)!.sections[0].rows[0]).toMatchObject({ kind: 'habit', label: '1/3' });
  });

  it.each([
    ['call mum tomorrow', 'call mum', '2025-06-11', 'Added "call mum"'],
    ['call mum', 'call mum', '2025-06-10', null],
    ['pay rent yesterday', 'pay rent', '2025-06-09', null],
    ['Buy milk #shop', 'Buy milk', '2025-06-10', null],
  ])('adds %j as %j due %s and answers %j', async (text, title, due, message) => {
    const s = await started();
    s.host.deliver('menubar:cmd', { kind: 'add', text });
    await vi.advanceTimersByTimeAsync(0);
    expect(tasksOf(s).map((t) => [t.title, t.due])).toEqual([[title, { date: due, time: null }]]);
    const added = s.host.callsOf('plugin:event|emit').filter((c) => (c.args as { event: string }).event === 'menubar:added');
    expect(added.map((c) => (c.args as { payload: unknown }).payload)).toEqual([{ message }]);
  });

  it('opens a task in the Today list and brings the main window forward', async () => {
    const s = await started();
    const id = s.store.getState().addTask({ title: 'a' })!.id;
    s.ui.getState().openSettings();
    s.bridge.applyMenuBarCommand({ kind: 'open', id });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.ui.getState()).toMatchObject({ page: 'list', view: { kind: 'smart', id: 'today' }, selectedTaskId: id });
    s.bridge.applyMenuBarCommand({ kind: 'open' });
    s.bridge.applyMenuBarCommand({ kind: 'open', id: 'missing00001' });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.host.callsOf('menu_bar_open_main')).toHaveLength(3);
    expect(s.ui.getState().selectedTaskId).toBe(id);
  });
});

describe('noticeStillRunning', () => {
  it.each([
    ['Win32', "It's in the system tray, so reminders still ring. To quit, right-click the icon and choose Quit Lumivane."],
    ['MacIntel', "It's in the menu bar, so reminders still ring. To quit, right-click the icon and choose Quit Lumivane."],
    ['Linux x86_64', "It's in the system tray, so reminders still ring. To quit, open the icon's menu and choose Quit Lumivane."],
  ])('on %s tells once per device', async (platform, body) => {
    const s = await started({ platform, stored: '1' });
    s.host.deliver('menubar:hidden', null);
    s.host.deliver('menubar:hidden', null);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.notify.mock.calls).toEqual([['Lumivane is still running', body]]);
    expect(localStorage.getItem(MENU_BAR_TOLD_KEY)).toBe('1');
  });

  it.each([
    ['read', 'getItem'],
    ['written', 'setItem'],
  ] as const)('says nothing when storage cannot be %s', async (_, method) => {
    const s = await started({ stored: '1' });
    vi.spyOn(localStorage, method).mockImplementation(() => {
      throw new Error('denied');
    });
    await s.bridge.noticeStillRunning();
    expect(s.notify).not.toHaveBeenCalled();
  });
});
