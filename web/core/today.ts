import { todayStr } from './dates';
import type { Task } from './model';

export interface TodayItems {
  overdue: Task[];
  today: Task[];
  done: Task[];
}

function byDue(a: Task, b: Task): number {
  const ad = a.due?.date ?? '', bd = b.due?.date ?? '';
  if (ad !== bd) return ad < bd ? -1 : 1;
  // Timed tasks first, in time order; then by priority, then by the user's order.
  const at = a.due?.time ?? '99:99', bt = b.due?.time ?? '99:99';
  if (at !== bt) return at < bt ? -1 : 1;
  if (a.priority !== b.priority) return b.priority - a.priority;
  return a.sortOrder - b.sortOrder;
}

/** What the Today list shows: open tasks due before today and today, and what was done today. */
export function todayItems(tasks: Record<string, Task>, today: string): TodayItems {
  const out: TodayItems = { overdue: [], today: [], done: [] };
  for (const task of Object.values(tasks)) {
    if (task.deleted) continue;
    if (task.status === 'done') {
      if (task.completedAt !== null && todayStr(task.completedAt) === today) out.done.push(task);
      continue;
    }
    const date = task.due?.date;
    if (!date || date > today) continue;
    (date < today ? out.overdue : out.today).push(task);
  }
  out.overdue.sort(byDue);
  out.today.sort(byDue);
  out.done.sort((a, b) => (b.completedAt ?? 0) - (a.completedAt ?? 0));
  return out;
}
