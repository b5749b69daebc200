import { describe, expect, it } from 'vitest';
import type { Goal, Task } from '../model';
import { emptyTable } from '../store/tables';
import { resolutionsFinished } from './resolutions';
import { smartListDefaultDate } from './views';

const at = (iso: string) => new Date(iso).getTime();

describe('smartListDefaultDate', () => {
  it.each([
    ['today', '2025-06-10T09:00', '2025-06-10'],
    ['today', '2025-06-10T23:59', '2025-06-10'],
    ['tomorrow', '2025-06-10T09:00', '2025-06-11'],
    ['tomorrow', '2025-12-31T23:30', '2026-01-01'],
    ['tomorrow', '2024-02-28T12:00', '2024-02-29'],
    ['inbox', '2025-06-10T09:00', null],
    ['Today', '2025-06-10T09:00', null],
    ['', '2025-06-10T09:00', null],
  ])('%s at %s → %s', (view, now, expected) => {
    expect(smartListDefaultDate(view, at(now))).toBe(expected);
  });
});

function goal(id: string, fields: Partial<Goal>): Goal {
  return { id, createdAt: 1, updatedAt: 1, deleted: false, title: id, year: 2025, archived: false, done: false, ...fields };
}

describe('resolutionsFinished', () => {
  const goals = {
    g1: goal('g1', { done: true }),
    g2: goal('g2', { done: true, archived: true }),
    g3: goal('g3', { done: true, deleted: true }),
    g4: goal('g4', {}),
    g5: goal('g5', { done: true }),
  };

  it('counts finished resolutions that are neither deleted nor archived', () => {
    expect(resolutionsFinished({ goals, tasks: {} })).toBe(2);
    expect(resolutionsFinished({ goals: {}, tasks: {} })).toBe(0);
  });

  it('keeps its answer while both tables are the same objects', () => {
    const table: Record<string, Goal> = { ...goals };
    const tasks: Record<string, Task> = {};
    expect(resolutionsFinished({ goals: table, tasks })).toBe(2);
    table.g4 = goal('g4', { done: true });
    expect(resolutionsFinished({ goals: table, tasks })).toBe(2);
    expect(resolutionsFinished({ goals: { ...table }, tasks })).toBe(3);
    table.g6 = goal('g6', { done: true });
    expect(resolutionsFinished({ goals: table, tasks: {} })).toBe(4);
  });

  it.each([
    ['no tables', {}],
    ['a goals table of nulls and texts', { goals: { a: null, b: 'x', c: 7 } }],
    ['a throwing table', { goals: new Proxy(emptyTable(), { ownKeys: () => { throw new Error('x'); } }) }],
  ])('never fails: %s', (_, state) => {
    expect(resolutionsFinished(state as never)).toBe(0);
  });
});
