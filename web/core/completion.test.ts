import { describe, expect, it } from 'vitest';
import { planCompletion, planHabitLog } from './completion';
import { mergeSettings, type Habit, type HabitLog, type Recurrence, type Task } from './model';
import { normalizeTask } from './normalize';
import { nextOccurrence } from './recurrence';

describe('nextOccurrence', () => {
  const rule = (r: Partial<Recurrence> & Pick<Recurrence, 'freq'>): Recurrence => ({ interval: 1, ...r });
  it.each([
    ['daily', rule({ freq: 'daily' }), '2025-02-28', '2025-03-01'],
    ['every 3 days', rule({ freq: 'daily', interval: 3 }), '2025-12-30', '2026-01-02'],
    ['weekdays from Friday', rule({ freq: 'weekdays' }), '2025-06-13', '2025-06-16'],
    ['weekdays from Saturday', rule({ freq: 'weekdays' }), '2025-06-14', '2025-06-16'],
    ['weekly on its own day', rule({ freq: 'weekly' }), '2025-06-11', '2025-06-18'],
    ['weekly on Mon and Thu', rule({ freq: 'weekly', weekdays: [1, 4] }), '2025-06-10', '2025-06-12'],
    ['every 2 weeks on Mon and Thu, from Thu', rule({ freq: 'weekly', interval: 2, weekdays: [1, 4] }), '2025-06-12', '2025-06-23'],
    ['monthly on the 31st into a short month', rule({ freq: 'monthly', dayOfMonth: 31 }), '2025-01-31', '2025-02-28'],
    ['monthly back to the 31st', rule({ freq: 'monthly', dayOfMonth: 31 }), '2025-02-28', '2025-03-31'],
    ['every 3 months', rule({ freq: 'monthly', interval: 3, dayOfMonth: 15 }), '2025-11-15', '2026-02-15'],
    ['second Tuesday', rule({ freq: 'monthly', nthWeekday: { n: 2, weekday: 2 } }), '2025-06-10', '2025-07-08'],
    ['last Friday', rule({ freq: 'monthly', nthWeekday: { n: -1, weekday: 5 } }), '2025-06-27', '2025-07-25'],
    ['yearly on 29 February', rule({ freq: 'yearly' }), '2024-02-29', '2025-02-28'],
    ['skips an exception', rule({ freq: 'daily', exceptions: ['2025-06-11'] }), '2025-06-10', '2025-06-12'],
  ])('%s', (_, r, from, expected) => {
    expect(nextOccurrence(r, from)).toBe(expected);
  });

  it('keeps the yearly anchor day after a short year', () => {
    expect(nextOccurrence({ freq: 'yearly', interval: 4 }, '2024-02-29', '2024-02-29')).toBe('2028-02-29');
  });

  it('ends after the end date', () => {
    expect(nextOccurrence({ freq: 'daily', interval: 1, until: '2025-06-10' }, '2025-06-10')).toBeNull();
  });
});

const NOW = new Date(2025, 5, 10, 9).getTime();
const TODAY = '2025-06-10';
let seq = 0;
const ids = () => `done${String(++seq).padStart(6, '0')}`;

function task(fields: Partial<Task>): Task {
  return normalizeTask({ id: 'task00000001', title: 'Water plants', createdAt: 1, updatedAt: 1, ...fields })!;
}

describe('planCompletion', () => {
  const settings = mergeSettings(null);
  const subtasksFirst = mergeSettings({ subtasksFirst: true });
  const openSub = [{ id: 'sub000000001', title: 'a', done: false }];

  it.each([
    ['a missing task', undefined, settings],
    ['a deleted task', task({ deleted: true }), settings],
    ['a done task', task({ status: 'done', completedAt: 5 }), settings],
    ['an unfinished subtask with subtasksFirst', task({ subtasks: openSub }), subtasksFirst],
  ])('refuses %s', (_, t, s) => {
    expect(planCompletion(t, s, NOW, TODAY, ids)).toBeNull();
  });

  it('completes a plain task itself, also with unfinished subtasks when the setting is off', () => {
    const plan = planCompletion(task({ subtasks: openSub }), settings, NOW, TODAY, ids)!;
    expect(plan.doneId).toBe('task00000001');
    expect(plan.tasks).toEqual([expect.objectContaining({ id: 'task00000001', status: 'done', completedAt: NOW, updatedAt: NOW })]);
  });

  it.each([
    ['daily, due today', { freq: 'daily', interval: 1 }, '2025-06-10', '2025-06-11'],
    ['daily, three days overdue', { freq: 'daily', interval: 1 }, '2025-06-07', '2025-06-10'],
    ['weekly, overdue by two weeks', { freq: 'weekly', interval: 1 }, '2025-05-26', '2025-06-16'],
    ['monthly from the 31st', { freq: 'monthly', interval: 1 }, '2025-05-31', '2025-06-30'],
  ] as const)('moves a recurring task (%s) and records a done copy', (_, recurrence, due, next) => {
    const original = task({ recurrence, due: { date: due, time: '08:00' }, subtasks: [{ id: 'sub000000001', title: 'a', done: true }] });
    const plan = planCompletion(original, settings, NOW, TODAY, ids)!;
    const [moved, copy] = plan.tasks;
    expect(moved).toMatchObject({ id: original.id, status: 'open', due: { date: next, time: '08:00' }, updatedAt: NOW });
    expect(moved.subtasks[0].done).toBe(false);
    expect(copy).toMatchObject({ id: plan.doneId, status: 'done', recurrence: null, repeatOf: original.id, due: { date: due } });
    expect(plan.doneId).not.toBe(original.id);
  });

  it('keeps the day of a monthly series after a short month', () => {
    const first = planCompletion(task({ recurrence: { freq: 'monthly', interval: 1 }, due: { date: '2025-01-31', time: null } }), settings, NOW, '2025-01-31', ids)!;
    expect(first.tasks[0].due?.date).toBe('2025-02-28');
    const second = planCompletion(first.tasks[0], settings, NOW, '2025-02-28', ids)!;
    expect(second.tasks[0].due?.date).toBe('2025-03-31');
  });

  it.each([
    ['yearly from 29 February', { freq: 'yearly', interval: 1 }, '2024-02-29', ['2025-02-28', '2026-02-28', '2027-02-28', '2028-02-29']],
    ['every 4 years from 29 February', { freq: 'yearly', interval: 4 }, '2024-02-29', ['2028-02-29', '2032-02-29']],
  ] as const)('a %s series completed on each due day keeps its day', (_, recurrence, due, expected) => {
    let current = task({ recurrence, due: { date: due, time: null } });
    const dates: string[] = [];
    for (const _step of expected) {
      current = planCompletion(current, settings, NOW, current.due!.date!, ids)!.tasks[0];
      dates.push(current.due!.date!);
    }
    expect(dates).toEqual(expected);
  });

  it('completes the task itself when its series has ended', () => {
    const plan = planCompletion(task({ recurrence: { freq: 'daily', interval: 1, until: '2025-06-10' }, due: { date: TODAY, time: null } }), settings, NOW, TODAY, ids)!;
    expect(plan.tasks).toHaveLength(1);
    expect(plan.tasks[0]).toMatchObject({ status: 'done', id: 'task00000001' });
  });

  it('records the activity of a shared list', () => {
    const plan = planCompletion(task({ shareId: 'share0000001' }), settings, NOW, TODAY, ids)!;
    expect(plan.activity).toEqual([expect.objectContaining({ shareId: 'share0000001', kind: 'task.completed', taskId: 'task00000001', at: NOW })]);
    expect(planCompletion(task({}), settings, NOW, TODAY, ids)!.activity).toEqual([]);
  });
});

describe('planHabitLog', () => {
  const habit = (goal: number, deleted = false): Habit =>
    ({ id: 'habit0000001', createdAt: 1, updatedAt: 1, deleted, name: 'Read', icon: '', goal, sortOrder: 0, archived: false });
  const log = (count: number): Record<string, HabitLog> => ({
    log000000001: { id: 'log000000001', createdAt: 1, updatedAt: 1, deleted: false, habitId: 'habit0000001', date: TODAY, count },
  });

  it.each([
    ['goal 1, nothing yet', 1, {}, 1],
    ['goal 1, done', 1, log(1), 0],
    ['goal 3, nothing yet', 3, {}, 1],
    ['goal 3, one done', 3, log(1), 2],
    ['goal 3, reached', 3, log(3), 0],
    ['goal 3, past the goal', 3, log(5), 0],
  ])('%s', (_, goal, logs, expected) => {
    expect(planHabitLog(habit(goal), logs, TODAY, NOW, ids)?.count).toBe(expected);
  });

  it('updates the day’s log rather than adding another', () => {
    expect(planHabitLog(habit(3), log(1), TODAY, NOW, ids)).toMatchObject({ id: 'log000000001', count: 2, updatedAt: NOW });
  });

  it('ignores a missing or deleted habit', () => {
    expect(planHabitLog(undefined, {}, TODAY, NOW, ids)).toBeNull();
    expect(planHabitLog(habit(1, true), {}, TODAY, NOW, ids)).toBeNull();
  });
});
