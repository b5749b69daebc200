import { emptyTable } from './store/tables';

/** Every stored record: an id, store-clock timestamps and a tombstone flag. */
export interface Row {
  id: string;
  createdAt: number;
  updatedAt: number;
  deleted: boolean;
}

export const SETTINGS_ID = 'settings';

export type Priority = 0 | 1 | 2 | 3;

/** Colour of each priority; 0 has none. */
export const PRIORITY_COLOR: Readonly<Record<Priority, string>> = {
  0: '',
  1: '#3b82f6',
  2: '#f59e0b',
  3: '#ef4444',
};

export interface Due {
  date: string | null;
  time: string | null;
  tz?: string;
}

export type Frequency = 'daily' | 'weekdays' | 'weekly' | 'monthly' | 'yearly';

export interface Recurrence {
  freq: Frequency;
  /** 1 to 365. */
  interval: number;
  /** 0 (Sunday) to 6, for weekly rules. */
  weekdays?: number[];
  /** For monthly rules: the nth weekday of the month; n = -1 is the last. */
  nthWeekday?: { n: number; weekday: number };
  /** For monthly and yearly rules: the day of the month, clamped to shorter months. */
  dayOfMonth?: number;
  until?: string | null;
  exceptions?: string[];
}

/** A file attached to a task. */
export interface Attachment {
  /** Names the file in the cache folder "opened". */
  id: string;
  /** The name offered when the attachment is saved. */
  name: string;
  /** Media type; "application/pdf" marks a PDF. */
  type: string;
  size?: number;
}

export interface Subtask {
  id: string;
  title: string;
  done: boolean;
}

export interface Task extends Row {
  title: string;
  notes: string;
  status: 'open' | 'done';
  listId: string | null;
  sectionId: string | null;
  due: Due | null;
  deadline: Due | null;
  recurrence: Recurrence | null;
  priority: Priority;
  tags: string[];
  subtasks: Subtask[];
  attachments: Attachment[];
  durationMinutes: number | null;
  sortOrder: number;
  completedAt: number | null;
  /** For the done copy of a recurring task: the task it was completed from. */
  repeatOf: string | null;
  shareId: string | null;
}

export interface List extends Row {
  name: string;
  color: string;
  sortOrder: number;
  shareId: string | null;
}

export interface Tag extends Row {
  name: string;
}

export interface Habit extends Row {
  name: string;
  icon: string;
  /** Times per day that count as done; at least 1. */
  goal: number;
  sortOrder: number;
  archived: boolean;
  color?: string;
  /** The weekdays (0 Sunday to 6) the habit is due on; every day when absent or empty. */
  weekdays?: number[];
}

export interface HabitLog extends Row {
  habitId: string;
  date: string;
  count: number;
}

export interface Goal extends Row {
  title: string;
  year: number;
  archived: boolean;
  done: boolean;
}

export interface FocusSession extends Row {
  taskId: string | null;
  startedAt: number;
  minutes: number;
}

export interface Activity extends Row {
  shareId: string;
  kind: string;
  taskId: string | null;
  at: number;
}

export type ThemeChoice = 'system' | 'light' | 'dark';

export interface Settings extends Row {
  theme: ThemeChoice;
  accent: string;
  subtasksFirst: boolean;
  defaultListId: string | null;
  defaultPriority: Priority;
  /** Play a short chime when a task or habit is ticked off. */
  completionSound: boolean;
}

export const DEFAULT_SETTINGS: Omit<Settings, keyof Row> = {
  theme: 'system',
  accent: 'cobalt',
  subtasksFirst: false,
  defaultListId: null,
  defaultPriority: 0,
  completionSound: true,
};

/** Kinds of rows the store holds, each keyed by id. */
export const CHANGE_KINDS = [
  'tasks',
  'lists',
  'tags',
  'habits',
  'habitLogs',
  'countdowns',
  'focusSessions',
  'settings',
  'goals',
  'comments',
  'activity',
  'calendarMirrors',
  'dayNotes',
] as const;
export type ChangeKind = (typeof CHANGE_KINDS)[number];

export interface RowsByKind {
  tasks: Record<string, Task>;
  lists: Record<string, List>;
  tags: Record<string, Tag>;
  habits: Record<string, Habit>;
  habitLogs: Record<string, HabitLog>;
  countdowns: Record<string, Row>;
  focusSessions: Record<string, FocusSession>;
  settings: Record<string, Settings>;
  goals: Record<string, Goal>;
  comments: Record<string, Row>;
  activity: Record<string, Activity>;
  calendarMirrors: Record<string, Row>;
  dayNotes: Record<string, Row>;
}

/** Empty tables of every kind; they have no prototype, so that no id can name an inherited value. */
export function emptyRows(): RowsByKind {
  return Object.fromEntries(CHANGE_KINDS.map((k) => [k, emptyTable()])) as unknown as RowsByKind;
}

/** The settings row with every field filled by its default. */
export function mergeSettings(row: Partial<Settings> | null | undefined): Settings {
  const base: Settings = { id: SETTINGS_ID, createdAt: 0, updatedAt: 0, deleted: false, ...DEFAULT_SETTINGS };
  if (!row || typeof row !== 'object') return base;
  // Fields this build does not know are kept, so that a newer device's settings survive.
  return {
    ...(row as Settings),
    ...base,
    createdAt: finiteOr(row.createdAt, 0),
    updatedAt: finiteOr(row.updatedAt, 0),
    theme: row.theme === 'light' || row.theme === 'dark' || row.theme === 'system' ? row.theme : base.theme,
    accent: typeof row.accent === 'string' && row.accent ? row.accent : base.accent,
    subtasksFirst: typeof row.subtasksFirst === 'boolean' ? row.subtasksFirst : base.subtasksFirst,
    defaultListId: typeof row.defaultListId === 'string' ? row.defaultListId : null,
    defaultPriority: isPriority(row.defaultPriority) ? row.defaultPriority : base.defaultPriority,
    completionSound: typeof row.completionSound === 'boolean' ? row.completionSound : base.completionSound,
  };
}

export function isPriority(value: unknown): value is Priority {
  return value === 0 || value === 1 || value === 2 || value === 3;
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}
