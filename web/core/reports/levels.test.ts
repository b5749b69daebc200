import { describe, expect, it } from 'vitest';
import { byId, ROW as base, taskRow } from '../../test/rows';
import type { FocusSession, Goal, Habit, HabitLog, List, Task } from '../model';
import { experiencePoints, levelForPoints, levelOf, MAX_LEVEL, pointsForLevel, tasksDoneToday, type LevelRows } from './levels';

const at = (iso: string) => new Date(iso).getTime();
const task = (id: string, fields: Partial<Task> = {}) => taskRow(id, null, null, fields);
const done = (id: string, when: string, fields: Partial<Task> = {}) => task(id, { status: 'done', completedAt: at(when), ...fields });

function rows(fields: Partial<LevelRows> = {}): LevelRows {
  return { tasks: {}, lists: {}, habits: {}, habitLogs: {}, focusSessions: {}, goals: {}, ...fields };
}

describe('levelForPoints', () => {
  it.each([
    [0, 1], [99, 1], [100, 2], [299, 2], [300, 3], [pointsForLevel(20) - 1, 19], [pointsForLevel(20), 20],
    [pointsForLevel(99), 99], [1e12, MAX_LEVEL], [-5, 1], [Number.NaN, 1], [Number.POSITIVE_INFINITY, MAX_LEVEL],
  ])('%d points → level %d', (points, level) => {
    expect(levelForPoints(points)).toBe(level);
  });
});

describe('experiencePoints', () => {
  it('counts finished work and nothing deleted, open or beyond a day’s goal', () => {
    const lists = byId<List>({ ...base, id: 'gone', name: 'Gone', color: '', sortOrder: 0, shareId: null, deleted: true });
    const habits = byId<Habit>(
      { ...base, id: 'water', name: 'Water', icon: '', goal: 3, sortOrder: 0, archived: false },
      { ...base, id: 'old', name: 'Old', icon: '', goal: 1, sortOrder: 0, archived: false, deleted: true },
    );
    const log = (id: string, habitId: string, count: number, deleted = false): HabitLog => ({ ...base, id, habitId, date: '2025-06-10', count, deleted });
    const session = (id: string, minutes: number, deleted = false): FocusSession => ({ ...base, id, taskId: null, startedAt: 1, minutes, deleted });
    const goal = (id: string, done: boolean, archived = false): Goal => ({ ...base, id, title: id, year: 2025, archived, done });
    const state = rows({
      tasks: byId(done('a', '2025-06-10T10:00'), done('b', '2025-06-09T10:00'), task('open'), done('del', '2025-06-10T10:00', { deleted: true }), done('inGone', '2025-06-10T10:00', { listId: 'gone' })),
      lists,
      habits,
      habitLogs: byId(log('l1', 'water', 2), log('l2', 'water', 9), log('l3', 'old', 1), log('l4', 'nohabit', 1), log('l5', 'water', 1, true)),
      focusSessions: byId(session('f1', 25), session('f2', 600), session('f3', 30, true), session('f4', Number.NaN)),
      goals: byId(goal('g1', true), goal('g2', false), goal('g3', true, true)),
    });
    // 2 tasks · 10 + (2 + 3) ticks · 5 + (25 + 180) minutes + 1 resolution · 200
    expect(experiencePoints(state)).toBe(20 + 25 + 205 + 200);
  });
});

describe('levelOf', () => {
  const many = (n: number) => byId(...Array.from({ length: n }, (_, i) => done(`t${i}`, '2025-06-10T10:00')));

  it('grows with finished tasks and is cached while the tables stay the same', () => {
    const tasks = many(30); // 300 points
    const state = rows({ tasks });
    expect(levelOf(state)).toBe(3);
    Object.assign(tasks, many(100));
    expect(levelOf(state)).toBe(3);
    expect(levelOf({ ...state, tasks: { ...tasks } })).toBe(5);
    expect(levelOf({ ...state, tasks, goals: {} })).toBe(5);
  });

  it.each([
    ['an empty state', rows()],
    ['missing tables', {}],
    ['rows of the wrong shape', rows({ tasks: { a: null, b: 'x' } as never, habitLogs: { x: { habitId: 'constructor', count: 5 } } as never })],
  ])('is 1 for %s and never fails', (_, state) => {
    expect(levelOf(state as LevelRows)).toBe(1);
  });
});

describe('tasksDoneToday', () => {
  const now = at('2025-06-10T15:00');
  it.each([
    ['done today', [done('a', '2025-06-10T00:00')], 1],
    ['done yesterday, one minute before midnight', [done('a', '2025-06-09T23:59')], 0],
    ['done today but deleted', [done('a', '2025-06-10T10:00', { deleted: true })], 0],
    ['open with a stale completion time', [task('a', { completedAt: now })], 0],
    ['done without a time', [task('a', { status: 'done' })], 0],
    ['several', [done('a', '2025-06-10T08:00'), done('b', '2025-06-10T23:00'), task('c')], 2],
  ])('%s', (_, list, expected) => {
    expect(tasksDoneToday(list, now)).toBe(expected);
    expect(tasksDoneToday(byId(...list), now)).toBe(expected);
  });
});
