import { todayStr } from '../dates';
import type { FocusSession, Goal, Habit, HabitLog, List, Task } from '../model';
import { ownRow } from '../store/tables';
import { isResolution } from '../planning/resolutions';

export interface LevelRows {
  tasks: Record<string, Task>;
  lists: Record<string, List>;
  habits: Record<string, Habit>;
  habitLogs: Record<string, HabitLog>;
  focusSessions: Record<string, FocusSession>;
  goals: Record<string, Goal>;
}

/** Experience points of each kind of work done. */
export const XP = {
  task: 10,
  habitTick: 5,
  /** Per minute of focus, up to `focusMinutesCap` minutes a session. */
  focusMinute: 1,
  focusMinutesCap: 180,
  resolution: 200,
} as const;

export const MAX_LEVEL = 99;

/** Points needed to reach `level`: 50·n·(n−1), so each level asks 100 points more than the one before. */
export function pointsForLevel(level: number): number {
  return 50 * level * (level - 1);
}

const rowsOf = <R>(table: Record<string, R> | null | undefined): R[] =>
  table && typeof table === 'object' ? Object.values(table) : [];
const isRow = (row: unknown): boolean => !!row && typeof row === 'object';
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

/**
 * Points earned by the account: finished tasks (not in a deleted list), habit ticks up to each day's
 * goal, focus minutes and finished resolutions. Deleted rows earn nothing.
 */
export function experiencePoints(rows: LevelRows): number {
  let points = 0;
  for (const task of rowsOf(rows.tasks)) {
    if (!isRow(task) || task.deleted || task.status !== 'done') continue;
    const list = task.listId ? ownRow(rows.lists, task.listId) : undefined;
    if (list?.deleted) continue;
    points += XP.task;
  }
  for (const log of rowsOf(rows.habitLogs)) {
    if (!isRow(log) || log.deleted) continue;
    const habit = ownRow(rows.habits, log.habitId);
    if (!habit || habit.deleted) continue;
    points += XP.habitTick * Math.min(count(log.count), Math.max(1, count(habit.goal)));
  }
  for (const session of rowsOf(rows.focusSessions)) {
    if (!isRow(session) || session.deleted) continue;
    points += XP.focusMinute * Math.min(count(session.minutes), XP.focusMinutesCap);
  }
  for (const goal of rowsOf(rows.goals)) if (isResolution(goal) && goal.done === true) points += XP.resolution;
  return points;
}

/** The level that `points` reach, 1 to 99. */
export function levelForPoints(points: number): number {
  if (!(points > 0)) return 1;
  // The largest n with 50·n·(n−1) ≤ points, corrected for rounding.
  let level = Math.floor((1 + Math.sqrt(1 + points / 12.5)) / 2);
  while (level > 1 && pointsForLevel(level) > points) level--;
  while (level < MAX_LEVEL && pointsForLevel(level + 1) <= points) level++;
  return Math.min(MAX_LEVEL, Math.max(1, level));
}

const KEYS = ['tasks', 'lists', 'habits', 'habitLogs', 'focusSessions', 'goals'] as const;
let cache: { tables: unknown[]; level: number } | null = null;

/**
 * The account's experience level, 1 to 99. Kept while the six tables it reads are the same objects,
 * which the store replaces on every change of them. Never fails.
 */
export function levelOf(state: LevelRows): number {
  try {
    const tables = KEYS.map((k) => state[k]);
    if (cache && cache.tables.every((t, i) => t === tables[i])) return cache.level;
    const level = levelForPoints(experiencePoints(state));
    cache = { tables, level };
    return level;
  } catch {
    return 1;
  }
}

/** How many tasks were finished on today's local date (deleted ones not counted). */
export function tasksDoneToday(tasks: Record<string, Task> | readonly Task[] | null | undefined, now: number = Date.now()): number {
  const today = todayStr(now);
  let done = 0;
  const list = Array.isArray(tasks) ? tasks : rowsOf(tasks as Record<string, Task> | null | undefined);
  for (const task of list) {
    if (!isRow(task) || task.deleted || task.status !== 'done') continue;
    if (typeof task.completedAt === 'number' && Number.isFinite(task.completedAt) && todayStr(task.completedAt) === today) done++;
  }
  return done;
}
