import { isDateStr } from './dates';
import { isValidId } from './ids';
import { ownRow } from './store/tables';
import {
  emptyRows,
  CHANGE_KINDS,
  isPriority,
  mergeSettings,
  SETTINGS_ID,
  type Activity,
  type Attachment,
  type Due,
  type Frequency,
  type Goal,
  type Habit,
  type HabitLog,
  type List,
  type Recurrence,
  type Row,
  type RowsByKind,
  type Subtask,
  type Tag,
  type Task,
} from './model';

type Raw = Record<string, unknown>;

const isObject = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const strOrNull = (v: unknown) => (typeof v === 'string' ? v : null);
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const numOrNull = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const bool = (v: unknown, fallback = false) => (typeof v === 'boolean' ? v : fallback);
const TIME_RE = /^([01]\d|2[0-3]):[0-5]\d$/;

/** The common fields of every row; null when the id is unusable. */
function normalizeRow(raw: unknown): (Row & Raw) | null {
  if (!isObject(raw) || !isValidId(raw.id)) return null;
  const createdAt = num(raw.createdAt, 0);
  return { ...raw, id: raw.id, createdAt, updatedAt: num(raw.updatedAt, createdAt), deleted: bool(raw.deleted) };
}

export function normalizeDue(raw: unknown): Due | null {
  if (!isObject(raw)) return null;
  const date = isDateStr(raw.date) ? raw.date : null;
  const time = typeof raw.time === 'string' && TIME_RE.test(raw.time) ? raw.time : null;
  if (!date && !time) return null;
  const due: Due = { date, time };
  if (typeof raw.tz === 'string' && raw.tz) due.tz = raw.tz;
  return due;
}

const FREQUENCIES: Frequency[] = ['daily', 'weekdays', 'weekly', 'monthly', 'yearly'];
const isWeekday = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 6;

export function normalizeRecurrence(raw: unknown): Recurrence | null {
  if (!isObject(raw) || !FREQUENCIES.includes(raw.freq as Frequency)) return null;
  const interval = Math.trunc(num(raw.interval, 1));
  const rec: Recurrence = { freq: raw.freq as Frequency, interval: Math.min(365, Math.max(1, interval)) };
  if (Array.isArray(raw.weekdays)) {
    const days = [...new Set(raw.weekdays.filter(isWeekday))].sort();
    if (days.length) rec.weekdays = days;
  }
  if (isObject(raw.nthWeekday) && isWeekday(raw.nthWeekday.weekday)) {
    const n = raw.nthWeekday.n;
    if (n === -1 || (Number.isInteger(n) && (n as number) >= 1 && (n as number) <= 5)) {
      rec.nthWeekday = { n: n as number, weekday: raw.nthWeekday.weekday };
    }
  }
  if (Number.isInteger(raw.dayOfMonth) && (raw.dayOfMonth as number) >= 1 && (raw.dayOfMonth as number) <= 31) {
    rec.dayOfMonth = raw.dayOfMonth as number;
  }
  if (isDateStr(raw.until)) rec.until = raw.until;
  if (Array.isArray(raw.exceptions)) {
    const ex = raw.exceptions.filter(isDateStr);
    if (ex.length) rec.exceptions = ex;
  }
  return rec;
}

function normalizeSubtask(raw: unknown): Subtask | null {
  if (!isObject(raw) || !isValidId(raw.id)) return null;
  return { id: raw.id, title: str(raw.title), done: bool(raw.done) };
}

function normalizeAttachment(raw: unknown): Attachment | null {
  if (!isObject(raw) || !isValidId(raw.id)) return null;
  const a: Attachment = { id: raw.id, name: str(raw.name, 'file'), type: str(raw.type, 'application/octet-stream') };
  const size = numOrNull(raw.size);
  if (size !== null) a.size = size;
  return a;
}

function list<T>(raw: unknown, each: (v: unknown) => T | null): T[] {
  if (!Array.isArray(raw)) return [];
  return raw.map(each).filter((v): v is T => v !== null);
}

export function normalizeTask(raw: unknown): Task | null {
  const row = normalizeRow(raw);
  if (!row) return null;
  return {
    ...row,
    title: str(row.title),
    notes: str(row.notes),
    status: row.status === 'done' ? 'done' : 'open',
    listId: strOrNull(row.listId),
    sectionId: strOrNull(row.sectionId),
    due: normalizeDue(row.due),
    deadline: normalizeDue(row.deadline),
    recurrence: normalizeRecurrence(row.recurrence),
    priority: isPriority(row.priority) ? row.priority : 0,
    tags: list(row.tags, (v) => (typeof v === 'string' && v ? v : null)),
    subtasks: list(row.subtasks, normalizeSubtask),
    attachments: list(row.attachments, normalizeAttachment),
    durationMinutes: numOrNull(row.durationMinutes),
    sortOrder: num(row.sortOrder, 0),
    completedAt: row.status === 'done' ? numOrNull(row.completedAt) : null,
    repeatOf: strOrNull(row.repeatOf),
    shareId: strOrNull(row.shareId),
  };
}

export function normalizeList(raw: unknown): List | null {
  const row = normalizeRow(raw);
  if (!row) return null;
  return { ...row, name: str(row.name), color: str(row.color), sortOrder: num(row.sortOrder, 0), shareId: strOrNull(row.shareId) };
}

export function normalizeTag(raw: unknown): Tag | null {
  const row = normalizeRow(raw);
  return row ? { ...row, name: str(row.name) } : null;
}

export function normalizeHabit(raw: unknown): Habit | null {
  const row = normalizeRow(raw);
  if (!row) return null;
  return {
    ...row,
    name: str(row.name),
    icon: str(row.icon),
    goal: Math.max(1, Math.trunc(num(row.goal, 1))),
    sortOrder: num(row.sortOrder, 0),
    archived: bool(row.archived),
    color: str(row.color),
    weekdays: Array.isArray(row.weekdays) ? [...new Set(row.weekdays.filter(isWeekday))].sort() : [],
  };
}

export function normalizeHabitLog(raw: unknown): HabitLog | null {
  const row = normalizeRow(raw);
  if (!row || !isDateStr(row.date) || typeof row.habitId !== 'string') return null;
  return { ...row, habitId: row.habitId, date: row.date, count: Math.max(0, Math.trunc(num(row.count, 0))) };
}

export function normalizeGoal(raw: unknown): Goal | null {
  const row = normalizeRow(raw);
  if (!row) return null;
  return { ...row, title: str(row.title), year: Math.trunc(num(row.year, 0)), archived: bool(row.archived), done: bool(row.done) };
}

function normalizeActivity(raw: unknown): Activity | null {
  const row = normalizeRow(raw);
  if (!row || typeof row.shareId !== 'string') return null;
  return { ...row, shareId: row.shareId, kind: str(row.kind), taskId: strOrNull(row.taskId), at: num(row.at, row.createdAt) };
}

const NORMALIZERS: { [K in keyof RowsByKind]: (raw: unknown) => RowsByKind[K][string] | null } = {
  tasks: normalizeTask,
  lists: normalizeList,
  tags: normalizeTag,
  habits: normalizeHabit,
  habitLogs: normalizeHabitLog,
  countdowns: normalizeRow,
  focusSessions: (raw) => {
    const row = normalizeRow(raw);
    return row ? { ...row, taskId: strOrNull(row.taskId), startedAt: num(row.startedAt, row.createdAt), minutes: num(row.minutes, 0) } : null;
  },
  settings: (raw) => (isObject(raw) && raw.id === SETTINGS_ID ? mergeSettings(raw) : null),
  goals: normalizeGoal,
  comments: normalizeRow,
  activity: normalizeActivity,
  calendarMirrors: normalizeRow,
  dayNotes: normalizeRow,
};

/**
 * Rows of every kind from outside data (a saved snapshot): each kind may be an array of rows or an
 * object keyed by id; invalid rows are dropped one by one, never taking the others with them.
 */
export function normalizeRows(raw: unknown): RowsByKind {
  const rows = emptyRows();
  if (!isObject(raw)) return rows;
  for (const kind of CHANGE_KINDS) {
    const source = raw[kind];
    const items = Array.isArray(source) ? source : isObject(source) ? Object.values(source) : [];
    const target = rows[kind] as Record<string, Row>;
    const normalize = NORMALIZERS[kind] as (raw: unknown) => Row | null;
    for (const item of items) {
      let row: Row | null = null;
      try {
        row = normalize(item);
      } catch {
        row = null;
      }
      if (!row) continue;
      const held = ownRow(target, row.id);
      if (!held || held.updatedAt <= row.updatedAt) target[row.id] = row;
    }
  }
  return rows;
}
