import { daysBetween, fromDateStr, todayStr } from './dates';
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

// Making a formatter costs far more than using one; a feed formats hundreds of dates.
const formatters = new Map<string, Intl.DateTimeFormat>();
function dateFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = formatters.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, format);
  }
  return format;
}

/** A wall-clock time "HH:MM" as the language writes it ("9:30 AM", "09:30"); the text itself when it is no time. */
export function formatTime(time: string, locale: string = getLocale()): string {
  const m = /^(\d{2}):(\d{2})$/.exec(time);
  if (!m) return time;
  try {
    return dateFormat(locale, { hour: 'numeric', minute: '2-digit' }).format(new Date(2000, 0, 1, Number(m[1]), Number(m[2])));
  } catch {
    return time;
  }
}

/** The local wall-clock time of an instant as the language writes it. */
export function formatInstantTime(instant: number, locale: string = getLocale()): string {
  const d = new Date(instant);
  return formatTime(`${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`, locale);
}

/**
 * A due date as a short label: `todayText` for today, the language's word for yesterday and tomorrow,
 * else a short weekday, day and month, with the year when it is not the current one.
 */
export function formatDueLabel(date: string, today: string, todayText: string, locale: string = getLocale()): string {
  if (date === today) return todayText;
  try {
    const diff = daysBetween(today, date);
    if (diff === -1 || diff === 1) {
      const word = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' }).format(diff, 'day');
      return word.charAt(0).toLocaleUpperCase(locale) + word.slice(1);
    }
    const options: Intl.DateTimeFormatOptions = { weekday: 'short', day: 'numeric', month: 'short' };
    if (date.slice(0, 4) !== today.slice(0, 4)) options.year = 'numeric';
    return dateFormat(locale, options).format(fromDateStr(date));
  } catch {
    return date;
  }
}
