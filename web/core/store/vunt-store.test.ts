import { afterEach, describe, expect, it, vi } from 'vitest';
import { indexedDbSnapshot, openKeyValue, UNREADABLE_SNAPSHOT_KEY } from '../../services/snapshot-db';
import { todayStr } from '../dates';
import { SNAPSHOT_KEY, type Snapshot, type SnapshotPersistence } from './snapshot';
import { createVuntStore } from './vunt-store';

function memory(initial?: unknown) {
  const saved: Snapshot[] = [];
  const kept: unknown[] = [];
  const persistence: SnapshotPersistence = {
    load: async () => initial,
    save: async (s) => void saved.push(s),
    keepUnreadable: async (raw) => void kept.push(raw),
  };
  return { persistence, saved, kept };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('actions', () => {
  it('adds a task with a 21-character id, resolving tags by name', () => {
    const store = createVuntStore();
    const task = store.getState().addTask({ title: '  Call mum ', tags: ['Family', '#family', ''], priority: 2 })!;
    expect(task.id).toMatch(/^[0-9A-Za-z]{21}$/);
    expect(task).toMatchObject({ title: 'Call mum', status: 'open', priority: 2, listId: null });
    expect(task.tags).toHaveLength(1);
    expect(store.getState().tags[task.tags[0]].name).toBe('Family');
    expect(store.getState().dirty.tasks.has(task.id)).toBe(true);
  });

  it('returns an existing task unchanged for its id, and refuses a blank title', () => {
    const store = createVuntStore();
    const first = store.getState().addTask({ title: 'One' })!;
    const before = store.getState();
    expect(store.getState().addTask({ id: first.id, title: 'Other' })).toBe(first);
    expect(store.getState().addTask({ title: '   ' })).toBeNull();
    expect(store.getState()).toBe(before);
  });

  it('writes new rows with fresh timestamps and never changes a row in place', () => {
    const store = createVuntStore({ clock: () => 1000 });
    const task = store.getState().addTask({ title: 'One', due: { date: todayStr(), time: null } })!;
    const doneId = store.getState().completeTask(task.id);
    const done = store.getState().tasks[doneId!];
    expect(done).not.toBe(task);
    expect(task.status).toBe('open');
    expect(done.updatedAt).toBeGreaterThan(task.updatedAt);
    expect(store.getState().completeTask(task.id)).toBeNull();
  });

  it('cycles a habit through its goal', () => {
    const store = createVuntStore();
    (store.getState().habits as Record<string, unknown>).habit0000001 = {
      id: 'habit0000001', createdAt: 1, updatedAt: 1, deleted: false, name: 'Water', icon: '', goal: 2, sortOrder: 0, archived: false,
    };
    const counts = [1, 2, 3].map(() => {
      store.getState().cycleHabit('habit0000001', '2025-06-10');
      return Object.values(store.getState().habitLogs)[0].count;
    });
    expect(counts).toEqual([1, 2, 0]);
    expect(Object.keys(store.getState().habitLogs)).toHaveLength(1);
    store.getState().cycleHabit('nohabit00000', '2025-06-10');
  });
});

describe('snapshot', () => {
  it('saves once, 250 ms after the last change', async () => {
    vi.useFakeTimers();
    const { persistence, saved } = memory();
    const store = createVuntStore({ persistence });
    await store.hydrate();
    store.getState().addTask({ title: 'a' });
    vi.advanceTimersByTime(200);
    store.getState().addTask({ title: 'b' });
    vi.advanceTimersByTime(249);
    expect(saved).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await vi.runAllTimersAsync();
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ version: 3 });
    expect(saved[0].rows.tasks.map((t) => t.title).sort()).toEqual(['a', 'b']);
  });

  it('keeps rows added while the snapshot was loading', async () => {
    const { persistence } = memory({ version: 3, rows: { tasks: [{ id: 'stored000001', title: 'stored', updatedAt: 5 }] } });
    const store = createVuntStore({ persistence });
    const early = store.getState().addTask({ title: 'early' })!;
    await store.hydrate();
    expect(Object.keys(store.getState().tasks).sort()).toEqual([early.id, 'stored000001'].sort());
    await expect(store.whenHydrated()).resolves.toBeUndefined();
  });

  it('keeps the stored settings when one is changed while the snapshot loads', async () => {
    let release!: (raw: unknown) => void;
    const stored = { version: 3, rows: { settings: [{ id: 'settings', createdAt: 3, updatedAt: 4, accent: 'forest', subtasksFirst: true, defaultPriority: 2 }] } };
    const store = createVuntStore({
      persistence: { load: () => new Promise((resolve) => (release = resolve)), save: async () => {}, keepUnreadable: async () => {} },
    });
    const hydrating = store.hydrate();
    store.getState().updateSettings({ theme: 'dark' });
    store.getState().updateSettings({ defaultPriority: 1 });
    release(stored);
    await hydrating;
    const settings = store.getState().settings.settings;
    expect(settings).toMatchObject({ theme: 'dark', accent: 'forest', subtasksFirst: true, defaultPriority: 1, createdAt: 3 });
    expect(settings.updatedAt).toBeGreaterThan(4);
    expect(store.getState().dirty.settings.has('settings')).toBe(true);
  });

  it.each([
    ['nothing stored', undefined, 0, 0],
    ['a text', 'garbage', 0, 1],
    ['a newer version', { version: 4, rows: { tasks: [{ id: 'future000001', title: 'kept' }] } }, 1, 1],
    ['rows with bad elements', {
      version: 3,
      rows: {
        tasks: [
          { id: 'good00000001', title: 'ok', due: { date: '2025-02-30' }, priority: 9, tags: [1, 'x'], subtasks: 'no' },
          { id: 'x' }, null, 'text', { title: 'no id' },
        ],
        lists: 'not a list',
        habits: { habit0000001: { id: 'habit0000001', goal: -3 } },
      },
    }, 1, 0],
  ])('starts from what can be repaired: %s', async (_, raw, tasks, kept) => {
    const m = memory(raw);
    const store = createVuntStore({ persistence: m.persistence, log: () => {} });
    await store.hydrate();
    expect(Object.keys(store.getState().tasks)).toHaveLength(tasks);
    expect(m.kept).toHaveLength(kept);
    expect(store.getState().hydrated).toBe(true);
  });

  it('repairs fields of a damaged row without dropping it', async () => {
    const m = memory({ version: 3, rows: { tasks: [{ id: 'good00000001', title: 7, due: { date: '2025-02-30' }, priority: 9, tags: [1, 'x'] }], habits: [{ id: 'habit0000001', goal: -3 }] } });
    const store = createVuntStore({ persistence: m.persistence });
    await store.hydrate();
    expect(store.getState().tasks.good00000001).toMatchObject({ title: '', due: null, priority: 0, tags: ['x'], subtasks: [], status: 'open' });
    expect(store.getState().habits.habit0000001.goal).toBe(1);
  });

  it('saves again on page hide when the last save failed', async () => {
    vi.useFakeTimers();
    const saved: Snapshot[] = [];
    let failures = 1;
    const store = createVuntStore({
      persistence: {
        load: async () => undefined,
        save: async (s) => {
          if (failures-- > 0) throw new Error('transaction aborted');
          saved.push(s);
        },
        keepUnreadable: async () => {},
      },
      log: () => {},
    });
    await store.hydrate();
    const task = store.getState().addTask({ title: 'a' })!;
    await vi.runAllTimersAsync();
    expect(saved).toHaveLength(0);
    await store.flush();
    expect(saved.map((s) => s.rows.tasks.map((t) => t.id))).toEqual([[task.id]]);
    await store.flush();
    expect(saved).toHaveLength(1);
  });

  it('does not save over a snapshot it could not load', async () => {
    vi.useFakeTimers();
    const saved: unknown[] = [];
    const store = createVuntStore({
      persistence: { load: () => Promise.reject(new Error('blocked')), save: async (s) => void saved.push(s), keepUnreadable: async () => {} },
      log: () => {},
    });
    await store.hydrate();
    store.getState().addTask({ title: 'a' });
    await vi.runAllTimersAsync();
    expect(saved).toHaveLength(0);
  });

  it('survives a restart through IndexedDB', async () => {
    const dbName = `test-${Math.random()}`;
    const first = createVuntStore({ persistence: indexedDbSnapshot(dbName), saveDelayMs: 0 });
    await first.hydrate();
    const task = first.getState().addTask({ title: 'Buy bread', due: { date: '2025-06-10', time: '09:30' } })!;
    first.getState().completeTask(first.getState().addTask({ title: 'Done one' })!.id);
    await first.flush();
    await new Promise((r) => setTimeout(r, 20));

    const second = createVuntStore({ persistence: indexedDbSnapshot(dbName) });
    await second.hydrate();
    expect(second.getState().tasks[task.id]).toEqual(task);
    expect(Object.values(second.getState().tasks).find((t) => t.title === 'Done one')?.status).toBe('done');
    expect(second.getState().dirty.tasks.size).toBe(2);
  });

  it('opens IndexedDB again when the page lost its connection', async () => {
    const dbName = `test-${Math.random()}`;
    const opened: IDBOpenDBRequest[] = [];
    const open = indexedDB.open.bind(indexedDB);
    vi.spyOn(indexedDB, 'open').mockImplementation((name, version) => {
      const req = open(name, version);
      opened.push(req);
      return req;
    });
    const persistence = indexedDbSnapshot(dbName);
    const store = createVuntStore({ persistence, saveDelayMs: 0 });
    await store.hydrate();
    // The webview closes connections when its storage process goes away.
    opened[0].result.close();
    const task = store.getState().addTask({ title: 'After the loss' })!;
    await store.flush();
    const reloaded = createVuntStore({ persistence: indexedDbSnapshot(dbName) });
    await reloaded.hydrate();
    expect(reloaded.getState().tasks[task.id]?.title).toBe('After the loss');
  });

  it('keeps an unreadable snapshot aside in IndexedDB', async () => {
    const dbName = `test-${Math.random()}`;
    const kv = openKeyValue(dbName);
    await kv.set(SNAPSHOT_KEY, { version: 9, rows: {} });
    const store = createVuntStore({ persistence: indexedDbSnapshot(dbName), log: () => {} });
    await store.hydrate();
    expect(await kv.get(UNREADABLE_SNAPSHOT_KEY)).toEqual({ version: 9, rows: {} });
  });
});

describe('ids that are names of inherited properties', () => {
  const HOSTILE = ['constructor', '__proto__', 'toString', 'hasOwnProperty', 'isPrototypeOf', '__defineGetter__'];
  const habit = (id: string) => ({ id, createdAt: 1, updatedAt: 1, deleted: false, name: 'Water', icon: '', goal: 2, sortOrder: 0, archived: false });

  it.each(HOSTILE)('%s names no row for any action', (id) => {
    const store = createVuntStore();
    const kept = store.getState().addTask({ title: 'Kept' })!;
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.getState();
    const actions = store.getState();
    expect(actions.completeTask(id)).toBeNull();
    expect(actions.updateTask(id, { title: 'x' })).toBeNull();
    expect(actions.reopenTask(id)).toBe(false);
    expect(actions.deleteTask(id)).toBe(false);
    actions.cycleHabit(id, '2025-06-10');
    expect(store.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
    expect(Object.keys(store.getState().tasks)).toEqual([kept.id]);
    expect(Object.keys(store.getState().habitLogs)).toEqual([]);
  });

  it.each(HOSTILE)('a task added with the id %s or into a list of that name is stored as its own row', (id) => {
    const store = createVuntStore();
    const task = store.getState().addTask({ id, title: 'Own', listId: id, tags: [id] })!;
    expect(task).toMatchObject({ id, listId: null, title: 'Own' });
    expect(Object.getPrototypeOf(store.getState().tasks)).toBeNull();
    expect(Object.keys(store.getState().tasks)).toEqual([id]);
    expect(store.getState().addTask({ id, title: 'Again' })).toBe(task);
    expect(store.getState().completeTask(id)).toBe(id);
    expect(store.getState().tasks[id].status).toBe('done');
  });

  it('cycles a habit whose id is an inherited name, and ignores a date that is not one', () => {
    const store = createVuntStore();
    (store.getState().habits as Record<string, unknown>)['constructor'] = habit('constructor');
    store.getState().cycleHabit('constructor', '2025-06-10');
    store.getState().cycleHabit('constructor', 'not a date');
    expect(Object.values(store.getState().habitLogs).map((l) => [l.habitId, l.date, l.count])).toEqual([['constructor', '2025-06-10', 1]]);
  });

  it('reads stored rows with such ids as rows, without touching what the tables inherit', async () => {
    const rows = HOSTILE.map((id) => ({ id, title: id, updatedAt: 2 }));
    const m = memory({
      version: 3,
      rows: { tasks: rows, habits: [habit('__proto__')], settings: [{ id: 'settings', accent: 'forest' }] },
      dirty: { tasks: ['constructor', 'missing00001'] },
    });
    const store = createVuntStore({ persistence: m.persistence });
    await store.hydrate();
    const state = store.getState();
    expect(Object.keys(state.tasks).sort()).toEqual([...HOSTILE].sort());
    expect(Object.getPrototypeOf(state.tasks)).toBeNull();
    expect(Object.getPrototypeOf(state.habits)).toBeNull();
    expect(state.habits['__proto__'].name).toBe('Water');
    expect([...state.dirty.tasks]).toEqual(['constructor']);
    expect(({} as Record<string, unknown>).title).toBeUndefined();
    expect(state.completeTask('toString')).toBe('toString');
    state.cycleHabit('__proto__', '2025-06-10');
    expect(Object.values(store.getState().habitLogs)[0]).toMatchObject({ habitId: '__proto__', count: 1 });
  });
});
