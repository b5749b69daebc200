import { isDateStr, todayStr } from '../dates';
import { contentId, isValidId, newId } from '../ids';
import {
  CHANGE_KINDS,
  emptyRows,
  isPriority,
  mergeSettings,
  SETTINGS_ID,
  type ChangeKind,
  type List,
  type Due,
  type Priority,
  type Recurrence,
  type Row,
  type RowsByKind,
  type Settings,
  type Tag,
  type Task,
} from '../model';
import { planCompletion, planHabitLog } from '../completion';
import { normalizeDue, normalizeRecurrence } from '../normalize';
import { createSubscribers } from '../subscribers';
import { emptyDirty, makeSnapshot, readSnapshot, type SnapshotPersistence } from './snapshot';
import { mergeTables, ownRow, tableWith } from './tables';

/** What a caller gives to add a task; everything but the title is optional. */
export interface TaskInput {
  id?: string;
  title: string;
  notes?: string;
  listId?: string | null;
  sectionId?: string | null;
  due?: Due | null;
  deadline?: Due | null;
  recurrence?: Recurrence | null;
  priority?: Priority;
  /** Tag names; a tag is made for a name that has none yet. */
  tags?: string[];
  durationMinutes?: number | null;
}

export type TaskPatch = Partial<Pick<Task, 'title' | 'notes' | 'due' | 'priority' | 'recurrence' | 'subtasks'>>;

export interface VuntActions {
  addTask(input: TaskInput): Task | null;
  /** Adds a list by name at the end of the lists; null for a blank name. */
  addList(name: string): List | null;
  updateTask(id: string, patch: TaskPatch): Task | null;
  completeTask(id: string): string | null;
  reopenTask(id: string): boolean;
  deleteTask(id: string): boolean;
  cycleHabit(id: string, date: string): void;
  updateSettings(patch: Partial<Omit<Settings, 'id' | 'createdAt' | 'updatedAt' | 'deleted'>>): void;
}

export interface VuntState extends RowsByKind, VuntActions {
  hydrated: boolean;
  /** Ids of rows changed here and not yet sent, by kind. */
  dirty: Record<ChangeKind, Set<string>>;
}

export interface VuntStore {
  getState(): VuntState;
  subscribe(listener: () => void): () => void;
  /** Loads the saved snapshot; rows written before it arrived are kept. */
  hydrate(): Promise<void>;
  /** Resolves once the snapshot has been loaded (at once when it has); never rejects. */
  whenHydrated(): Promise<void>;
  /** Saves a pending change at once (on page hide). */
  flush(): Promise<void>;
}

export interface VuntStoreOptions {
  persistence?: SnapshotPersistence;
  saveDelayMs?: number;
  clock?: () => number;
  log?: (message: string, error?: unknown) => void;
}

export const SAVE_DELAY_MS = 250;

type Writes = Partial<{ [K in ChangeKind]: RowsByKind[K][string][] }>;

/** The data store: every row by kind, changed only through its actions. */
export function createVuntStore(options: VuntStoreOptions = {}): VuntStore {
  const { persistence, saveDelayMs = SAVE_DELAY_MS, clock = Date.now, log = console.warn } = options;
  const subscribers = createSubscribers();
  let lastStamp = 0;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let saving = Promise.resolve();
  // Changes counted and the count the last successful save covered: a failed save leaves a gap that flush fills.
  let changes = 0;
  let savedChanges = 0;
  // Saving stays off when the stored snapshot could not be read at all, so that it is not overwritten.
  let canSave = false;
  let hydration: Promise<void> | null = null;
  // Settings changed before the snapshot arrived: applied over the stored row, not over the defaults.
  let earlySettings: Partial<Settings> | null = null;
  let resolveHydrated!: () => void;
  const hydrated = new Promise<void>((resolve) => (resolveHydrated = resolve));

  /** The store clock: never runs backwards and never stamps two writes alike. */
  const stamp = () => (lastStamp = Math.max(clock(), lastStamp + 1));

  const settingsOf = (s: VuntState) => mergeSettings(ownRow(s.settings, SETTINGS_ID));

  function setState(next: VuntState): void {
    state = next;
    subscribers.notify();
  }

  function apply(writes: Writes): void {
    const next = { ...state, dirty: { ...state.dirty } } as VuntState;
    for (const kind of CHANGE_KINDS) {
      const rows = writes[kind] as Row[] | undefined;
      if (!rows?.length) continue;
      const dirty = new Set(state.dirty[kind]);
      for (const row of rows) dirty.add(row.id);
      (next as unknown as Record<string, unknown>)[kind] = tableWith(state[kind] as Record<string, Row>, rows);
      next.dirty[kind] = dirty;
    }
    setState(next);
    scheduleSave();
  }

  function scheduleSave(): void {
    if (!persistence || !canSave) return;
    changes++;
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      void save();
    }, saveDelayMs);
  }

  function save(): Promise<void> {
    if (!persistence || !canSave) return saving;
    const snapshot = makeSnapshot(rowsOf(state), state.dirty, clock());
    const covers = changes;
    saving = saving
      .then(() => persistence.save(snapshot))
      .then(() => void (savedChanges = Math.max(savedChanges, covers)))
      .catch((err) => log('snapshot: save failed', err));
    return saving;
  }

  const actions: VuntActions = {
    addTask(input) {
      if (!input || typeof input.title !== 'string') return null;
      const existing = ownRow(state.tasks, input.id);
      if (existing) return existing;
      const title = input.title.trim();
      if (!title) return null;
      const settings = settingsOf(state);
      const now = stamp();
      const wanted = input.listId === undefined ? settings.defaultListId : input.listId;
      const list = ownRow(state.lists, wanted);
      const listId = list && !list.deleted ? list.id : null;
      const tags: Tag[] = [];
      const tagIds: string[] = [];
      for (const raw of input.tags ?? []) {
        const name = typeof raw === 'string' ? raw.trim().replace(/^#/, '') : '';
        if (!name) continue;
        const id = contentId(name.toLowerCase());
        if (tagIds.includes(id)) continue;
        tagIds.push(id);
        const held = ownRow(state.tags, id);
        if (!held || held.deleted) {
          tags.push({ id, name, createdAt: held?.createdAt ?? now, updatedAt: now, deleted: false });
        }
      }
      const siblings = Object.values(state.tasks).filter((t) => !t.deleted && t.listId === listId);
      const sortOrder = siblings.reduce((max, t) => Math.max(max, t.sortOrder), 0) + 100;
      const task: Task = {
        id: input.id && isValidId(input.id) ? input.id : newId(),
        createdAt: now,
        updatedAt: now,
        deleted: false,
        title,
        notes: typeof input.notes === 'string' ? input.notes : '',
        status: 'open',
        listId,
        sectionId: typeof input.sectionId === 'string' ? input.sectionId : null,
        due: normalizeDue(input.due),
        deadline: normalizeDue(input.deadline),
        recurrence: normalizeRecurrence(input.recurrence),
        priority: isPriority(input.priority) ? input.priority : settings.defaultPriority,
        tags: tagIds,
        subtasks: [],
        attachments: [],
        durationMinutes:
          typeof input.durationMinutes === 'number' && input.durationMinutes > 0 ? Math.round(input.durationMinutes) : null,
        sortOrder,
        completedAt: null,
        repeatOf: null,
        shareId: list?.shareId ?? null,
      };
      apply({ tasks: [task], tags });
      return task;
    },

    addList(name) {
      const title = typeof name === 'string' ? name.trim() : '';
      if (!title) return null;
      const now = stamp();
      const sortOrder = Object.values(state.lists).reduce((max, l) => (l.deleted ? max : Math.max(max, l.sortOrder)), 0) + 100;
      const list: List = { id: newId(), createdAt: now, updatedAt: now, deleted: false, name: title, color: '', sortOrder, shareId: null };
      apply({ lists: [list] });
      return list;
    },

    updateTask(id, patch) {
      const task = ownRow(state.tasks, id);
      if (!task || task.deleted || !patch) return null;
      const next: Task = { ...task, updatedAt: stamp() };
      if (typeof patch.title === 'string' && patch.title.trim()) next.title = patch.title.trim();
      if (typeof patch.notes === 'string') next.notes = patch.notes;
      if ('due' in patch) next.due = normalizeDue(patch.due);
      if (isPriority(patch.priority)) next.priority = patch.priority;
      if ('recurrence' in patch) next.recurrence = normalizeRecurrence(patch.recurrence);
      if (Array.isArray(patch.subtasks)) next.subtasks = patch.subtasks;
      apply({ tasks: [next] });
      return next;
    },

    completeTask(id) {
      const now = stamp();
      const task = ownRow(state.tasks, id);
      if (!task) return null;
      const plan = planCompletion(task, settingsOf(state), now, todayStr(now));
      if (!plan) return null;
      apply({ tasks: plan.tasks, activity: plan.activity });
      return plan.doneId;
    },

    reopenTask(id) {
      const task = ownRow(state.tasks, id);
      if (!task || task.deleted || task.status !== 'done') return false;
      apply({ tasks: [{ ...task, status: 'open', completedAt: null, updatedAt: stamp() }] });
      return true;
    },

    deleteTask(id) {
      const task = ownRow(state.tasks, id);
      if (!task || task.deleted) return false;
      const now = stamp();
      apply({ tasks: [{ ...task, deleted: true, binnedAt: now, updatedAt: now } as Task] });
      return true;
    },

    cycleHabit(id, date) {
      const habit = ownRow(state.habits, id);
      if (!habit || !isDateStr(date)) return;
      const log = planHabitLog(habit, state.habitLogs, date, stamp());
      if (log) apply({ habitLogs: [log] });
    },

    updateSettings(patch) {
      if (!state.hydrated && patch) earlySettings = { ...earlySettings, ...patch };
      const current = settingsOf(state);
      const now = stamp();
      const next = mergeSettings({ ...current, ...patch, id: SETTINGS_ID, createdAt: current.createdAt || now, updatedAt: now });
      apply({ settings: [next] });
    },
  };

  let state: VuntState = { ...emptyRows(), hydrated: false, dirty: emptyDirty(), ...actions };

  async function hydrate(): Promise<void> {
    if (hydration) return hydration;
    hydration = (async () => {
      try {
        if (!persistence) {
          canSave = false;
          return;
        }
        const raw = await persistence.load();
        const reading = readSnapshot(raw);
        if (reading.kind === 'unreadable') {
          log(`snapshot: unreadable (${reading.reason}), kept aside`);
          await persistence.keepUnreadable(raw);
        } else if (reading.kind === 'ok' && reading.newerVersion) {
          // This build saves only what it knows; the newer build's own record stays aside.
          log('snapshot: newer version, original kept aside');
          await persistence.keepUnreadable(raw);
        }
        canSave = true;
        if (reading.kind === 'ok') {
          const next = { ...state, dirty: { ...state.dirty } } as VuntState;
          for (const kind of CHANGE_KINDS) {
            // Rows written while the snapshot loaded are newer than their stored copies.
            (next as unknown as Record<string, unknown>)[kind] = mergeTables<Row>(reading.rows[kind], state[kind]);
            next.dirty[kind] = new Set([...reading.dirty[kind], ...state.dirty[kind]]);
          }
          const storedSettings = ownRow(reading.rows.settings, SETTINGS_ID);
          const early = ownRow(state.settings, SETTINGS_ID);
          if (earlySettings && storedSettings && early) {
            next.settings = tableWith(next.settings, [
              mergeSettings({
                ...storedSettings,
                ...earlySettings,
                id: SETTINGS_ID,
                updatedAt: Math.max(early.updatedAt, storedSettings.updatedAt + 1),
              }),
            ]);
          }
          state = next;
        }
        if (Object.values(state.dirty).some((d) => d.size)) scheduleSave();
      } catch (err) {
        log('snapshot: load failed', err);
      } finally {
        setState({ ...state, hydrated: true });
        resolveHydrated();
      }
    })();
    return hydration;
  }

  return {
    getState: () => state,
    subscribe: subscribers.subscribe,
    hydrate,
    whenHydrated: () => hydrated,
    async flush() {
      if (saveTimer === null) {
        await saving;
        if (savedChanges >= changes) return;
      } else {
        clearTimeout(saveTimer);
        saveTimer = null;
      }
      return save();
    },
  };
}

function rowsOf(state: VuntState): RowsByKind {
  const rows = emptyRows();
  for (const kind of CHANGE_KINDS) (rows as unknown as Record<string, unknown>)[kind] = state[kind];
  return rows;
}
