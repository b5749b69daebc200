import { addDays, daysBetween } from './dates';
import { newId } from './ids';
import type { Activity, Habit, HabitLog, Recurrence, Settings, Task } from './model';
import { nextOccurrence } from './recurrence';

export interface CompletionPlan {
  /** Rows to write, each a new row. */
  tasks: Task[];
  activity: Activity[];
  /** The row that now stands for the completed occurrence. */
  doneId: string;
}

/**
 * What completing a task writes. A plain task becomes done. A recurring task stays open and moves
 * to its next occurrence on or after today, and a done copy records the occurrence that was
 * completed; when the series has ended, the task itself becomes done. Null when the task may not
 * be completed: deleted, already done, or (with subtasksFirst) holding unfinished subtasks.
 */
export function planCompletion(
  task: Task | undefined,
  settings: Settings,
  now: number,
  today: string,
  makeId: () => string = newId,
): CompletionPlan | null {
  if (!task || task.deleted || task.status === 'done') return null;
  if (settings.subtasksFirst && task.subtasks.some((s) => !s.done)) return null;

  const activity = (taskId: string): Activity[] =>
    task.shareId
      ? [{ id: makeId(), createdAt: now, updatedAt: now, deleted: false, shareId: task.shareId, kind: 'task.completed', taskId, at: now }]
      : [];

  const step = task.recurrence ? nextDue(task, today) : null;
  if (!step) {
    const done: Task = { ...task, status: 'done', completedAt: now, updatedAt: now };
    return { tasks: [done], activity: activity(done.id), doneId: done.id };
  }

  const doneCopy: Task = {
    ...task,
    id: makeId(),
    status: 'done',
    completedAt: now,
    recurrence: null,
    repeatOf: task.id,
    createdAt: now,
    updatedAt: now,
  };
  const { next, rule } = step;
  const from = task.due?.date ?? today;
  const shift = daysBetween(from, next);
  const moved: Task = {
    ...task,
    recurrence: rule,
    due: { ...(task.due ?? { time: null }), date: next },
    deadline: task.deadline?.date ? { ...task.deadline, date: addDays(task.deadline.date, shift) } : task.deadline,
    subtasks: task.subtasks.map((s) => ({ ...s, done: false })),
    updatedAt: now,
  };
  return { tasks: [moved, doneCopy], activity: activity(doneCopy.id), doneId: doneCopy.id };
}

/** The recurring task's next due date on or after today, or null when the series has ended. */
function nextDue(task: Task, today: string): { next: string; rule: Recurrence } | null {
  const rule = task.recurrence!;
  const anchor = task.due?.date ?? today;
  // A monthly or yearly series keeps the day it started on, also after a shorter month.
  const byDay = (rule.freq === 'monthly' && !rule.nthWeekday) || rule.freq === 'yearly';
  const fixed = byDay && !rule.dayOfMonth ? { ...rule, dayOfMonth: Number(anchor.slice(8)) } : rule;
  let next = nextOccurrence(fixed, anchor, anchor);
  for (let guard = 0; next !== null && next < today && guard < 5000; guard++) {
    next = nextOccurrence(fixed, next, anchor);
  }
  return next === null ? null : { next, rule: fixed };
}

/**
 * The habit-log row that one tap on a habit writes for `date`: back to 0 once the goal is reached,
 * 1 for a habit done once a day, else one more. Null for a missing or deleted habit.
 */
export function planHabitLog(
  habit: Habit | undefined,
  logs: Record<string, HabitLog>,
  date: string,
  now: number,
  makeId: () => string = newId,
): HabitLog | null {
  if (!habit || habit.deleted) return null;
  const existing = Object.values(logs).find((l) => l.habitId === habit.id && l.date === date && !l.deleted);
  const count = existing?.count ?? 0;
  const goal = Math.max(1, habit.goal);
  const nextCount = count >= goal ? 0 : goal === 1 ? 1 : count + 1;
  if (existing) return { ...existing, count: nextCount, updatedAt: now };
  return { id: makeId(), createdAt: now, updatedAt: now, deleted: false, habitId: habit.id, date, count: nextCount };
}
