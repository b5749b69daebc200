import { dismissKey, eventsShownInLists, sourceOfEvent, type CalendarState } from '../calendar/events';
import { addDays, isDateStr, todayStr } from '../dates';
import { formatDateLong } from '../format';
import { t } from '../i18n';
import { PRIORITY_COLOR, SETTINGS_ID, type Habit, type HabitLog, type List, type Settings, type Task } from '../model';
import { tasksDoneToday } from '../reports/levels';
import { DEFAULT_WIDGET_THEME, todayClearLine, widgetAgendaOn, widgetFeed, type WidgetEventInput } from '../reports/widget';
import { ownRow } from '../store/tables';

/** The main window's look as the panel copies it. */
export interface ThemeSnapshot {
  /** "light" or "dark". */
  mode: string;
  /** Custom properties set on the main window's root element, by name. */
  vars: Record<string, string>;
}

export type MenuBarTone = 'muted' | 'danger';

export interface MenuBarRow {
  kind: 'task' | 'event' | 'habit';
  id: string;
  title: string;
  label: string | null;
  tone: MenuBarTone;
  color: string | null;
  /** Tasks only: the task repeats. */
  repeat?: boolean;
  /** Tasks only: the due date of the occurrence shown, which a tick names. */
  due?: string;
  /** Habits only: the habit's emoji. */
  icon?: string;
}

export type MenuBarSectionKey = 'overdue' | 'today' | 'habits';

export interface MenuBarSection {
  key: MenuBarSectionKey;
  title: string;
  rows: MenuBarRow[];
}

/** What the panel shows: built in the main window, sent whole whenever it changes. */
export interface MenuBarFeed {
  title: string;
  date: string;
  sections: MenuBarSection[];
  /** The cheer line shown when no section is left. */
  empty: string;
  strings: { add: string; openApp: string; markDone: string };
  theme: ThemeSnapshot;
  lang: string;
}

/** What the panel asks of the main window. */
export type MenuBarCommand =
  | { kind: 'ready' }
  | { kind: 'tick'; id: string; due?: string }
  | { kind: 'habit'; id: string }
  | { kind: 'add'; text: string }
  | { kind: 'open'; id?: string };

/** The rows the feed is built from. */
export interface MenuBarRows {
  tasks: Record<string, Task>;
  lists: Record<string, List>;
  habits: Record<string, Habit>;
  habitLogs: Record<string, HabitLog>;
  settings: Record<string, Settings>;
}

export interface MenuBarFeedInput {
  rows: MenuBarRows;
  calendar: CalendarState;
  theme: ThemeSnapshot;
  /** The language of the texts and labels. */
  locale: string;
  /** The main window's language tag, which the panel takes over. */
  lang: string;
}

/** Days of habit logs the widget is given: today and the eight before. */
const HABIT_LOG_DAYS = 8;

function localMidnight(date: string): number {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y, m - 1, d).getTime();
}

/**
 * Today's feed for the panel: overdue tasks, then today's tasks and calendar events, then the
 * habits still due today; `left` counts every row and drives the tray's tooltip.
 */
export function menuBarFeedOf(input: MenuBarFeedInput, now: number): { feed: MenuBarFeed; left: number } {
  const { rows, calendar } = input;
  const today = todayStr(now);
  const tomorrowStart = localMidnight(addDays(today, 1));

  const events: WidgetEventInput[] = eventsShownInLists(calendar)
    .filter((e) => e.end > now && e.start < tomorrowStart)
    .map((e) => ({ key: dismissKey(e), title: e.title, start: e.start, end: e.end, allDay: e.allDay, color: sourceOfEvent(calendar, e)?.color ?? null }));

  const firstLogDay = addDays(today, -HABIT_LOG_DAYS);
  const habitLogs = Object.values(rows.habitLogs).filter((l) => !l.deleted && typeof l.date === 'string' && l.date >= firstLogDay);
  const widget = widgetFeed(
    { tasks: rows.tasks, lists: rows.lists, habits: rows.habits, habitLogs, settings: ownRow(rows.settings, SETTINGS_ID) ?? null, events },
    now,
    { language: input.locale, theme: DEFAULT_WIDGET_THEME },
  );

  const overdue: MenuBarRow[] = [];
  const todayRows: MenuBarRow[] = [];
  const nowMinute = new Date(now).getHours() * 60 + new Date(now).getMinutes();
  for (const item of widgetAgendaOn(widget, today, now)) {
    if (item.kind === 'event') {
      const e = item.event;
      todayRows.push({ kind: 'event', id: e.key, title: e.title, label: e.timeLabel ?? widget.strings.today, tone: 'muted', color: e.color ?? null });
      continue;
    }
    const task = item.task;
    const row: MenuBarRow = {
      kind: 'task',
      id: task.id,
      title: task.title,
      label: null,
      tone: 'muted',
      color: PRIORITY_COLOR[task.priority] || null,
      repeat: !!ownRow(rows.tasks, task.id)?.recurrence,
      ...(task.dueDate !== null ? { due: task.dueDate } : {}),
    };
    if (task.dueDate !== null && task.dueDate < today) {
      overdue.push({ ...row, label: task.dueLabel, tone: 'danger' });
    } else if (task.dueDate === today && task.time !== null) {
      const dueMinute = Number(task.time.slice(0, 2)) * 60 + Number(task.time.slice(3, 5));
      todayRows.push({ ...row, label: task.timeLabel, tone: nowMinute > dueMinute ? 'danger' : 'muted' });
    } else {
      todayRows.push({ ...row, label: task.dueDate === today || task.dueDate === null ? widget.strings.today : task.dueLabel });
    }
  }

  const habits: MenuBarRow[] = widget.habits
    .filter((h) => h.days.includes(today) && h.countToday < h.goal)
    .map((h) => ({
      kind: 'habit',
      id: h.id,
      title: h.name,
      label: h.goal > 1 ? `${h.countToday}/${h.goal}` : null,
      tone: 'muted',
      color: h.color,
      ...(h.icon ? { icon: h.icon } : {}),
    }));

  const sections: MenuBarSection[] = (
    [
      { key: 'overdue', title: widget.strings.overdue, rows: overdue },
      { key: 'today', title: widget.strings.today, rows: todayRows },
      { key: 'habits', title: widget.strings.habits, rows: habits },
    ] as MenuBarSection[]
  ).filter((s) => s.rows.length > 0);

  const feed: MenuBarFeed = {
    title: widget.strings.today,
    date: formatDateLong(today, now),
    sections,
    empty: todayClearLine(tasksDoneToday(rows.tasks, now), today),
    strings: { add: t('menuBar.addPlaceholder'), openApp: t('menuBar.open'), markDone: t('common.markAsDone') },
    theme: input.theme,
    lang: input.lang,
  };
  return { feed, left: sections.reduce((n, s) => n + s.rows.length, 0) };
}

/**
 * Whether a tick from the panel still names the task as it is: the occurrence shown, due on `due`.
 * A task that has moved on since (a repeat already advanced, here or on another device) is left as
 * it is. A tick without a date can only name the one occurrence of a task that does not repeat.
 */
export function tickMatches(task: Pick<Task, 'due' | 'recurrence'>, due: unknown): boolean {
  if (due === undefined) return !task.recurrence;
  return isDateStr(due) && task.due?.date === due;
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const textOrNull = (v: unknown): v is string | null => v === null || typeof v === 'string';
const KINDS = new Set(['task', 'event', 'habit']);
const SECTION_KEYS = new Set(['overdue', 'today', 'habits']);

function readRow(raw: unknown): MenuBarRow | null {
  if (!isObj(raw) || !KINDS.has(raw.kind as string) || !isText(raw.id) || !isText(raw.title)) return null;
  if (!textOrNull(raw.label) || !textOrNull(raw.color ?? null) || (raw.tone !== 'muted' && raw.tone !== 'danger')) return null;
  const row: MenuBarRow = { kind: raw.kind as MenuBarRow['kind'], id: raw.id, title: raw.title, label: raw.label, tone: raw.tone, color: (raw.color as string | null) ?? null };
  if (raw.repeat === true) row.repeat = true;
  if (row.kind === 'task' && isDateStr(raw.due)) row.due = raw.due;
  if (isText(raw.icon) && raw.icon) row.icon = raw.icon;
  return row;
}

/**
 * A feed as the panel receives it, checked field by field; null when any part has the wrong shape,
 * so that the panel keeps the last good feed.
 */
export function readFeed(raw: unknown): MenuBarFeed | null {
  if (!isObj(raw) || !isText(raw.title) || !isText(raw.date) || !isText(raw.empty) || !isText(raw.lang)) return null;
  const { strings, theme } = raw;
  if (!isObj(strings) || !isText(strings.add) || !isText(strings.openApp) || !isText(strings.markDone)) return null;
  if (!isObj(theme) || !isObj(theme.vars)) return null;
  const vars: Record<string, string> = {};
  for (const [name, value] of Object.entries(theme.vars)) if (name.startsWith('--') && isText(value)) vars[name] = value;
  if (!Array.isArray(raw.sections)) return null;
  const sections: MenuBarSection[] = [];
  for (const s of raw.sections) {
    if (!isObj(s) || !SECTION_KEYS.has(s.key as string) || !isText(s.title) || !Array.isArray(s.rows)) return null;
    const rows = s.rows.map(readRow);
    if (rows.some((r) => r === null)) return null;
    sections.push({ key: s.key as MenuBarSectionKey, title: s.title, rows: rows as MenuBarRow[] });
  }
  return {
    title: raw.title,
    date: raw.date,
    sections,
    empty: raw.empty,
    strings: { add: strings.add, openApp: strings.openApp, markDone: strings.markDone },
    theme: { mode: theme.mode === 'dark' ? 'dark' : 'light', vars },
    lang: raw.lang,
  };
}
