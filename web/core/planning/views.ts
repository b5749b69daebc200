import { addDays, todayStr } from '../dates';

/**
 * The due date a task takes when it is added in a smart view without a date of its own: today's
 * date in "today", tomorrow's in "tomorrow", none elsewhere.
 */
export function smartListDefaultDate(viewId: string, now: number = Date.now()): string | null {
  if (viewId === 'today') return todayStr(now);
  if (viewId === 'tomorrow') return addDays(todayStr(now), 1);
  return null;
}
