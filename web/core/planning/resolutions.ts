import type { Goal, Task } from '../model';

export interface ResolutionRows {
  goals: Record<string, Goal>;
  tasks: Record<string, Task>;
}

/** A resolution counts while it is neither deleted nor archived. */
export function isResolution(goal: Goal | null | undefined): goal is Goal {
  return !!goal && typeof goal === 'object' && goal.deleted !== true && goal.archived !== true;
}

let cache: { goals: unknown; tasks: unknown; count: number } | null = null;

/**
 * How many resolutions are finished. Kept while the goals and tasks tables are the same objects,
 * which the store replaces on every change of them. Never fails: unreadable rows count as unfinished.
 */
export function resolutionsFinished(state: ResolutionRows): number {
  try {
    if (cache && cache.goals === state.goals && cache.tasks === state.tasks) return cache.count;
    let count = 0;
    for (const goal of Object.values(state.goals ?? {})) if (isResolution(goal) && goal.done === true) count++;
    cache = { goals: state.goals, tasks: state.tasks, count };
    return count;
  } catch {
    return 0;
  }
}
