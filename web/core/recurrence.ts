import { addDays, addMonths, daysBetween, daysInMonth, weekdayOf } from './dates';
import type { Recurrence } from './model';

const pad = (n: number) => String(n).padStart(2, '0');

/** The day of the month of the nth (or, for n = -1, last) weekday of a month; null when there is none. */
function nthWeekdayOfMonth(year: number, month: number, n: number, weekday: number): number | null {
  const first = weekdayOf(`${year}-${pad(month)}-01`);
  const last = daysInMonth(year, month);
  if (n === -1) {
    const lastWeekday = weekdayOf(`${year}-${pad(month)}-${pad(last)}`);
    return last - ((lastWeekday - weekday + 7) % 7);
  }
  const day = 1 + ((weekday - first + 7) % 7) + (n - 1) * 7;
  return day <= last ? day : null;
}

/** The first candidate after `from`, ignoring end date and exceptions. */
function stepOnce(rule: Recurrence, from: string, anchor: string): string {
  const interval = rule.interval;
  switch (rule.freq) {
    case 'daily':
      return addDays(from, interval);
    case 'weekdays': {
      let next = addDays(from, 1);
      while (weekdayOf(next) === 0 || weekdayOf(next) === 6) next = addDays(next, 1);
      return next;
    }
    case 'weekly': {
      const days = rule.weekdays?.length ? rule.weekdays : [weekdayOf(anchor)];
      // Weeks are counted from the anchor's week (starting Monday) so that "every 2 weeks" keeps its rhythm.
      const weekStart = (d: string) => addDays(d, -((weekdayOf(d) + 6) % 7));
      const anchorWeek = weekStart(anchor);
      let next = addDays(from, 1);
      for (let i = 0; i < 7 * interval * 2 + 7; i++, next = addDays(next, 1)) {
        const weeks = Math.floor(daysBetween(anchorWeek, weekStart(next)) / 7);
        if (weeks % interval === 0 && days.includes(weekdayOf(next))) return next;
      }
      return addDays(from, 7 * interval);
    }
    case 'monthly': {
      const [y, m] = from.split('-').map(Number);
      if (rule.nthWeekday) {
        const { n, weekday } = rule.nthWeekday;
        // The month of `from` may still hold the day, when `from` comes before it.
        for (let k = 0; k <= 12 * interval * 5; k += interval) {
          const index = y * 12 + (m - 1) + k;
          const year = Math.floor(index / 12);
          const month = index - year * 12 + 1;
          const day = nthWeekdayOfMonth(year, month, n, weekday);
          if (day !== null) {
            const candidate = `${year}-${pad(month)}-${pad(day)}`;
            if (candidate > from) return candidate;
          }
        }
        return addMonths(from, interval);
      }
      const wanted = rule.dayOfMonth ?? Number(anchor.split('-')[2]);
      for (let k = 0; ; k += interval) {
        const index = y * 12 + (m - 1) + k;
        const year = Math.floor(index / 12);
        const month = index - year * 12 + 1;
        const candidate = `${year}-${pad(month)}-${pad(Math.min(wanted, daysInMonth(year, month)))}`;
        if (candidate > from) return candidate;
      }
    }
    case 'yearly': {
      const [, am, ad] = anchor.split('-').map(Number);
      const year = Number(from.split('-')[0]) + interval;
      return `${year}-${pad(am)}-${pad(Math.min(rule.dayOfMonth ?? ad, daysInMonth(year, am)))}`;
    }
  }
}

/**
 * The next date of a recurrence after `from`: `anchor` is the date the series is laid out from (a
 * monthly rule keeps the anchor's day of month even after a short month). Exception dates are
 * skipped; null when the series has ended.
 */
export function nextOccurrence(rule: Recurrence, from: string, anchor: string = from): string | null {
  const exceptions = new Set(rule.exceptions ?? []);
  let next = from;
  for (let guard = 0; guard < 1000; guard++) {
    next = stepOnce(rule, next, anchor);
    if (rule.until && next > rule.until) return null;
    if (!exceptions.has(next)) return next;
  }
  return null;
}
