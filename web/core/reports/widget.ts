import { addDays, isDateStr, todayStr, weekdayOf } from '../dates';
import { formatDueLabel, formatInstantTime, formatTime } from '../format';
import { t } from '../i18n';
import type { Habit, HabitLog, List, Priority, Settings, Task } from '../model';
import { ownRow } from '../store/tables';

/** The look the widget is drawn in. */
export interface WidgetTheme {
  appearance: 'system' | 'light' | 'dark';
  trueBlack: boolean;
  accentLight: string;
  accentDark: string;
}

export const DEFAULT_WIDGET_THEME: WidgetTheme = {
  appearance: 'system',
  trueBlack: false,
  accentLight: '#2563eb',
  accentDark: '#60a5fa',
};

/** A calendar event as the widget is given it. */
export interface WidgetEventInput {
  key: string;
  title: string;
  start: number;
  end: number;
  allDay: boolean;
  color: string | null;
}

export interface WidgetTask {
  id: string;
  title: string;
  dueDate: string | null;
  time: string | null;
  dueLabel: string | null;
  timeLabel: string | null;
  priority: Priority;
  /** The day the task shows on. */
  day: string;
  sortOrder: number;
}

export interface WidgetHabit {
  id: string;
  name: string;
  icon: string;
  color: string | null;
  goal: number;
  countToday: number;
  /** The dates from today to six days later on which the habit is due. */
  days: string[];
}

export interface WidgetEvent {
  /** The event's key, "|" and the day. */
  key: string;
  title: string;
  allDay: boolean;
  start: number;
  end: number;
  timeLabel: string | null;
  day: string;
  color?: string;
}

export interface WidgetFeed {
  today: string;
  language: string;
  theme: WidgetTheme;
  strings: { today: string; overdue: string; habits: string };
  tasks: WidgetTask[];
  habits: WidgetHabit[];
  events: WidgetEvent[];
}

export interface WidgetSource {
  tasks: Record<string, Task> | readonly Task[];
  lists: Record<string, List>;
  habits: Record<string, Habit> | readonly Habit[];
  habitLogs: Record<string, HabitLog> | readonly HabitLog[];
  settings: Settings | null;
  events: readonly WidgetEventInput[];
}

export type WidgetAgendaItem = { kind: 'task'; task: WidgetTask } | { kind: 'event'; event: WidgetEvent };

export const WIDGET_TITLE_LENGTH = 120;
export const WIDGET_HABIT_NAME_LENGTH = 80;
const WEEK = 7;

const rows = <R>(source: Record<string, R> | readonly R[] | null | undefined): R[] =>
  !source || typeof source !== 'object' ? [] : Array.isArray(source) ? [...source] : Object.values(source);

/** The text cut to `max` characters, the last of them "…"; characters are code points, never half of one. */
export function cutText(text: unknown, max: number): string {
  if (typeof text !== 'string') return '';
  // No more UTF-16 units than the limit means no more characters either.
  if (text.length <= max) return text;
  const chars = Array.from(text);
  if (chars.length <= max) return chars.join('');
  return chars.slice(0, max - 1).join('').trimEnd() + '…';
}

/** Local midnight at the start of a date. */
function startOfDay(date: string): number {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y, m - 1, d).getTime();
}

function habitDueOn(habit: Habit, date: string): boolean {
  return !habit.weekdays?.length || habit.weekdays.includes(weekdayOf(date));
}

/**
 * Today's widget feed: open tasks with a due date up to a week ahead, habits with this week's due
 * days and today's count, and the given events on each day of the week that they touch. Labels are
 * written in `language`.
 */
export function widgetFeed(source: WidgetSource, now: number, options: { language: string; theme: WidgetTheme }): WidgetFeed {
  const today = todayStr(now);
  const lastDay = addDays(today, WEEK - 1);
  const language = options.language;
  const strings = { today: t('common.today'), overdue: t('common.overdue'), habits: t('common.habits') };

  // Many tasks share a date or a time: each label is written once.
  const dueLabels = new Map<string, string>();
  const timeLabels = new Map<string, string>();
  const dueLabel = (date: string) => dueLabels.get(date) ?? dueLabels.set(date, formatDueLabel(date, today, strings.today, language)).get(date)!;
  const timeLabel = (time: string) => timeLabels.get(time) ?? timeLabels.set(time, formatTime(time, language)).get(time)!;

  const tasks: WidgetTask[] = [];
  for (const task of rows(source.tasks)) {
    if (!task || typeof task !== 'object' || task.deleted || task.status !== 'open') continue;
    const date = task.due?.date;
    if (!isDateStr(date) || date > lastDay) continue;
    const list = task.listId ? ownRow(source.lists, task.listId) : undefined;
    if (list?.deleted) continue;
    const time = task.due?.time ?? null;
    tasks.push({
      id: task.id,
      title: cutText(task.title, WIDGET_TITLE_LENGTH),
      dueDate: date,
      time,
      dueLabel: dueLabel(date),
      timeLabel: time ? timeLabel(time) : null,
      priority: task.priority,
      day: date,
      sortOrder: Number.isFinite(task.sortOrder) ? task.sortOrder : 0,
    });
  }

  const counts = new Map<string, number>();
  for (const log of rows(source.habitLogs)) {
    if (!log || log.deleted || log.date !== today) continue;
    counts.set(log.habitId, Math.max(counts.get(log.habitId) ?? 0, log.count));
  }
  const week = Array.from({ length: WEEK }, (_, i) => addDays(today, i));
  const habits: WidgetHabit[] = rows(source.habits)
    .filter((h) => h && typeof h === 'object' && !h.deleted && !h.archived)
    .sort((a, b) => a.sortOrder - b.sortOrder)
    .map((habit) => ({
      id: habit.id,
      name: cutText(habit.name, WIDGET_HABIT_NAME_LENGTH),
      icon: typeof habit.icon === 'string' ? habit.icon : '',
      color: habit.color || null,
      goal: Math.max(1, Math.trunc(habit.goal) || 1),
      countToday: counts.get(habit.id) ?? 0,
      days: week.filter((d) => habitDueOn(habit, d)),
    }));

  const bounds = week.map((day) => ({ day, from: startOfDay(day), to: startOfDay(addDays(day, 1)) }));
  const events: WidgetEvent[] = [];
  for (const event of source.events ?? []) {
    if (!event || !Number.isFinite(event.start) || !Number.isFinite(event.end) || event.end < event.start) continue;
    for (const { day, from, to } of bounds) {
      const touches = event.end > event.start ? event.start < to && event.end > from : event.start >= from && event.start < to;
      if (!touches) continue;
      const entry: WidgetEvent = {
        key: `${event.key}|${day}`,
        title: cutText(event.title, WIDGET_TITLE_LENGTH),
        allDay: !!event.allDay,
        start: event.start,
        end: event.end,
        timeLabel: event.allDay ? null : formatInstantTime(Math.max(event.start, from), language),
        day,
      };
      if (event.color) entry.color = event.color;
      events.push(entry);
    }
  }

  return { today, language, theme: options.theme, strings, tasks, habits, events };
}

const minuteOf = (time: string) => Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));

function localMinute(instant: number): number {
  const d = new Date(instant);
  return d.getHours() * 60 + d.getMinutes();
}

/**
 * A day's agenda: tasks that show on or before the day, and the day's events that are all-day or
 * not over yet. Overdue tasks first, then all-day events, then tasks without a time or not due that
 * day, then timed tasks and events by minute (a task before an event at the same minute); ties by the
 * task's sort order or the event's start.
 */
export function widgetAgendaOn(widget: WidgetFeed, day: string, now: number): WidgetAgendaItem[] {
  const today = todayStr(now);
  type Ranked = { item: WidgetAgendaItem; group: number; minute: number; kind: number; tie: number; date: string };
  const ranked: Ranked[] = [];
  for (const task of widget.tasks) {
    if (task.day > day) continue;
    const overdue = task.dueDate !== null && task.dueDate < today;
    const timed = !overdue && task.dueDate === day && task.time !== null;
    ranked.push({
      item: { kind: 'task', task },
      group: overdue ? 0 : timed ? 3 : 2,
      minute: timed ? minuteOf(task.time!) : 0,
      kind: 0,
      tie: task.sortOrder,
      date: task.dueDate ?? '',
    });
  }
  for (const event of widget.events) {
    if (event.day !== day || !(event.allDay || event.end > now)) continue;
    const startsToday = todayStr(event.start) === day;
    ranked.push({
      item: { kind: 'event', event },
      group: event.allDay ? 1 : 3,
      minute: event.allDay || !startsToday ? 0 : localMinute(event.start),
      kind: 1,
      tie: event.start,
      date: '',
    });
  }
  ranked.sort(
    (a, b) =>
      a.group - b.group ||
      (a.group === 0 && a.date !== b.date ? (a.date < b.date ? -1 : 1) : 0) ||
      a.minute - b.minute ||
      a.kind - b.kind ||
      a.tie - b.tie,
  );
  return ranked.map((r) => r.item);
}

const CLEAR_AFTER_WORK = ['widget.clearDone1', 'widget.clearDone2', 'widget.clearDone3'];
const CLEAR_IDLE = ['widget.clearIdle1', 'widget.clearIdle2', 'widget.clearIdle3'];

/** The hash that picks a day's line: each character's code added to 31 times the running value, unsigned 32-bit. */
export function dayHash(text: string): number {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0;
  return hash;
}

/** The cheer line of a clear day, one per date: from one list when something was done today, else the other. */
export function todayClearLine(doneToday: number, date: string): string {
  const keys = doneToday > 0 ? CLEAR_AFTER_WORK : CLEAR_IDLE;
  return t(keys[dayHash(String(date)) % keys.length]);
}
