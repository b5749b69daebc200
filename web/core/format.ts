import { fromDateStr, todayStr } from './dates';
import { getLocale } from './i18n';

/**
 * The date as weekday, day and short month in the current language, with the year only when it is
 * not the current year.
 */
export function formatDateLong(date: string, now: number = Date.now()): string {
  const d = fromDateStr(date);
  const sameYear = date.slice(0, 4) === todayStr(now).slice(0, 4);
  const options: Intl.DateTimeFormatOptions = {
    weekday: 'long',
    day: 'numeric',
    month: 'short',
    ...(sameYear ? {} : { year: 'numeric' }),
  };
  try {
    return new Intl.DateTimeFormat(getLocale(), options).format(d);
  } catch {
    return date;
  }
}
