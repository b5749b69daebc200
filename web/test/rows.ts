import type { Habit, Task } from '../core/model';

// Whole rows for tests of the code that reads the store: each field set, nothing left to chance.

/** What every stored row carries, with fixed stamps. */
export const ROW = { createdAt: 1, updatedAt: 1, deleted: false };

/** An open task titled after its id, due on `due` (at `time` when given), with `fields` on top. */
export function taskRow(id: string, due: string | null = null, time: string | null = null, fields: Partial<Task> = {}): Task {
  return {
    ...ROW, id, title: id, notes: '', status: 'open', listId: null, sectionId: null, due: due ? { date: due, time } : null, deadline: null,
    recurrence: null, priority: 0, tags: [], subtasks: [], attachments: [], durationMinutes: null, sortOrder: 0, completedAt: null,
    repeatOf: null, shareId: null, ...fields,
  };
}

/** A habit named after its id, with a goal of one a day, and `fields` on top. */
export const habitRow = (id: string, fields: Partial<Habit> = {}): Habit => ({ ...ROW, id, name: id, icon: '', goal: 1, sortOrder: 0, archived: false, ...fields });

/** Rows keyed by their ids, as the store holds them. */
export const byId = <R extends { id: string }>(...rows: R[]) => Object.fromEntries(rows.map((r) => [r.id, r]));
