import { de, en, es, fr, it, ja, nl, pt, vi } from 'chrono-node';
import { addDays, toDateStr, todayStr, weekdayOf } from '../dates';
import type { Due, Priority, Recurrence } from '../model';
import { LANGUAGE_WORDS, type LanguageWords } from './quick-add-words';

/** What the quick-add parser reads from one line. */
export interface QuickAddParse {
  /** The line without the parts read from it; may be empty. */
  title: string;
  due: Due | null;
  recurrence: Recurrence | null;
  priority: Priority | null;
  /** Tag names without "#", in the order written, each once. */
  tags: string[];
  /** The list named with "~", as written. */
  listName: string | null;
  durationMinutes: number | null;
}

/** Lines longer than this are taken as a title as they are: date parsing grows with the length. */
export const MAX_PARSED_LENGTH = 1_000;

type DateParser = typeof en.casual;
type ParsedResult = ReturnType<DateParser['parse']>[number];

// chrono-node's casual parsers, by the interface language that they read.
const DATE_PARSERS: Record<string, DateParser> = {
  en: en.casual,
  de: de.casual,
  es: es.casual,
  fr: fr.casual,
  it: it.casual,
  ja: ja.casual,
  nl: nl.casual,
  'pt-BR': pt.casual,
  pt: pt.casual,
  vi: vi.casual,
};

const pad = (n: number) => String(n).padStart(2, '0');

// Each language's parser, taught the times it misses; built on first use.
const TIMED_PARSERS = new Map<string, DateParser>();

function dateParser(locale: string): DateParser {
  let parser = TIMED_PARSERS.get(locale);
  if (!parser) {
    const base = DATE_PARSERS[locale] ?? en.casual;
    const times = LANGUAGE_WORDS[locale]?.times ?? [];
    parser = base;
    if (times.length) {
      parser = base.clone();
      // In front, so that a longer or equal reading of the same words wins over the built-in one.
      for (const t of times) parser.parsers.unshift({ pattern: () => t.re, extract: (_, m) => t.read(m) });
    }
    TIMED_PARSERS.set(locale, parser);
  }
  return parser;
}

// A longest-first alternation of plain words, for a pattern.
const alternation = (words: string[]) =>
  [...words]
    .sort((a, b) => b.length - a.length)
    .map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/ /g, '\\s+'))
    .join('|');

// Each language's words that introduce a date: those ending the text before it, those starting the text after it.
const INTRODUCERS = new Map<string, { lead: RegExp | null; trail: RegExp | null }>();

function introducers(lang: string): { lead: RegExp | null; trail: RegExp | null } {
  let found = INTRODUCERS.get(lang);
  if (!found) {
    const { before, after } = LANGUAGE_WORDS[lang];
    found = {
      lead: before.length ? new RegExp(`(?<=^|\\s)(?:${alternation(before)})\\s*$`, 'iu') : null,
      trail: after.length ? new RegExp(`^\\s*(?:${alternation(after)})`, 'u') : null,
    };
    INTRODUCERS.set(lang, found);
  }
  return found;
}

// A token stands on its own: at the start or after a space, and before a space or the end.
const TAG_RE = /(^|\s)#([\p{L}\p{N}_\-/]+)(?=\s|$)/gu;
const LIST_RE = /(^|\s)~(?:"([^"\n]+)"|([\p{L}\p{N}_\-/]+))(?=\s|$)/u;
const PRIORITY_RE = /(^|\s)!(!{0,2}|[123]|low|med(?:ium)?|high)(?=\s|$)/iu;

const HOURS = '(?:h|hrs?|hours?)';
const MINUTES = '(?:m|mins?|minutes?)';
const DURATION_RE = new RegExp(
  `\\bfor\\s+(?:(half\\s+an\\s+hour)|(an?\\s+hour)|(\\d+(?:[.,]\\d+)?)\\s*${HOURS}(?:\\s*(\\d+)\\s*${MINUTES})?|(\\d+)\\s*${MINUTES})\\b`,
  'i',
);
// A bare amount of time reads as a duration in chrono-node ("2 hours" from now); in a task it is not a date.
const BARE_SPAN_RE = /^(?:\d+|an?|one)\s+(?:seconds?|secs?|minutes?|mins?|hours?|hrs?)$/i;

function durationOf(m: RegExpExecArray): number | null {
  let minutes: number;
  if (m[1]) minutes = 30;
  else if (m[2]) minutes = 60;
  else if (m[3]) minutes = Number(m[3].replace(',', '.')) * 60 + (m[4] ? Number(m[4]) : 0);
  else minutes = Number(m[5]);
  minutes = Math.round(minutes);
  return minutes > 0 && minutes <= 24 * 60 * 7 ? minutes : null;
}

/**
 * The first day on or after today on which a rule without a date of its own falls; with a time, the
 * first such day whose moment has not passed.
 */
function firstOccurrence(rule: Recurrence, now: number, time: string | null): string {
  const fits = (d: string) => {
    const w = weekdayOf(d);
    if (rule.freq === 'weekdays') return w >= 1 && w <= 5;
    if (rule.freq === 'weekly' && rule.weekdays?.length) return rule.weekdays.includes(w);
    return true;
  };
  const at = new Date(now);
  const today = todayStr(now);
  let day = time !== null && time < `${pad(at.getHours())}:${pad(at.getMinutes())}` ? addDays(today, 1) : today;
  for (let i = 0; i < 7 && !fits(day); i++) day = addDays(day, 1);
  return day;
}

// A month named alone ("April", "May") is as often a name as a date; a month with a day or a year is a date.
function isBareMonth(r: ParsedResult): boolean {
  const s = r.start;
  return s.isCertain('month') && !s.isCertain('day') && !s.isCertain('weekday') && !s.isCertain('year');
}
// Where the month's name stands in such a reading: its first word.
const MONTH_WORD_RE = /\p{L}+/u;

// Kept words wait behind a private-use character between line breaks: the line's own breaks are
// spaces by then, so none of its own characters can look like one.
const KEPT_BASE = 0xe000;
const KEPT_RE = /\n([\ue000-\ue0ff])\n/g;

/**
 * Reads a quick-add line: "#tag", "~list" (or ~"two words"), "!", "!!", "!!!" or !low/!medium/!high,
 * a duration ("for 30 min", in English), and a repeat ("every monday", "weekly" at the end of the line)
 * and a date and time in the interface language or in English. What was read is taken out of the
 * title, with the word that introduces a date. Pure: the time and the language are arguments.
 */
export function parseQuickAdd(text: string, now: number = Date.now(), locale = 'en'): QuickAddParse {
  const result: QuickAddParse = { title: '', due: null, recurrence: null, priority: null, tags: [], listName: null, durationMinutes: null };
  let rest = typeof text === 'string' ? text.replace(/[\r\n\t]+/g, ' ') : '';
  if (rest.length > MAX_PARSED_LENGTH) {
    result.title = rest.trim();
    return result;
  }
  const cut = (m: RegExpExecArray, keepLead = '') => {
    rest = rest.slice(0, m.index) + keepLead + ' ' + rest.slice(m.index + m[0].length);
  };
  // Words that read as no repeat or duration stay in the title, but no date may be read from them.
  const kept: string[] = [];
  const keep = (m: RegExpExecArray) => {
    rest = rest.slice(0, m.index) + `\n${String.fromCharCode(KEPT_BASE + kept.length)}\n` + rest.slice(m.index + m[0].length);
    kept.push(m[0]);
  };

  const seen = new Set<string>();
  for (const m of [...rest.matchAll(TAG_RE)]) {
    const key = m[2].toLowerCase();
    if (!seen.has(key)) {
      seen.add(key);
      result.tags.push(m[2]);
    }
  }
  rest = rest.replace(TAG_RE, '$1');

  const list = LIST_RE.exec(rest);
  if (list) {
    result.listName = (list[2] ?? list[3]).trim() || null;
    cut(list, list[1]);
  }

  const priority = PRIORITY_RE.exec(rest);
  if (priority) {
    const word = priority[2].toLowerCase();
    result.priority = word.startsWith('!') || word === '' ? ((word.length + 1) as Priority)
      : word === 'low' || word === '1' ? 1 : word === 'high' || word === '3' ? 3 : 2;
    cut(priority, priority[1]);
  }

  // The interface language first, then English.
  const languages = [...new Set([LANGUAGE_WORDS[locale] ? locale : 'en', 'en'])];
  const words = (lang: string): LanguageWords => LANGUAGE_WORDS[lang];

  repeats: for (const lang of languages) {
    for (const { re, rule } of words(lang).repeats) {
      const m = re.exec(rest);
      if (!m) continue;
      const recurrence = rule(m);
      if (!recurrence) {
        keep(m);
        continue;
      }
      result.recurrence = recurrence;
      cut(m);
      break repeats;
    }
  }

  const duration = DURATION_RE.exec(rest);
  if (duration) {
    result.durationMinutes = durationOf(duration);
    if (result.durationMinutes === null) keep(duration);
    else cut(duration);
  }

  for (const lang of languages) {
    for (const re of words(lang).notDates ?? []) {
      for (let m = re.exec(rest); m; m = re.exec(rest)) keep(m);
    }
  }

  const ref = new Date(now);
  let onlyTime = false;
  for (const lang of languages) {
    let found;
    try {
      // A month named alone stays in the title and the line is read again without it ("Call April at 10").
      for (let tries = 0; tries < 4; tries++) {
        found = dateParser(lang)
          .parse(rest, ref, { forwardDate: true })
          .find((r) => !BARE_SPAN_RE.test(r.text.trim()));
        const month = found && isBareMonth(found) ? MONTH_WORD_RE.exec(found.text) : null;
        if (!found || !month) break;
        keep(Object.assign(month, { index: found.index + month.index }));
        found = undefined;
      }
    } catch {
      found = undefined;
    }
    if (!found) continue;
    const at = found.start.date();
    if (Number.isNaN(at.getTime())) continue;
    const time = found.start.isCertain('hour') ? `${pad(at.getHours())}:${pad(at.getMinutes())}` : null;
    result.due = { date: toDateStr(at), time };
    onlyTime = !['weekday', 'day', 'month', 'year'].some((c) => found.start.isCertain(c as 'day'));
    // The word that introduces the date ("by friday", "金曜日までに") goes with it.
    let from = found.index;
    let to = found.index + found.text.length;
    const { lead, trail } = introducers(lang);
    const before = lead?.exec(rest.slice(0, from));
    if (before) from = before.index;
    const after = trail?.exec(rest.slice(to));
    if (after) to += after[0].length;
    rest = rest.slice(0, from) + ' ' + rest.slice(to);
    break;
  }

  if (!result.recurrence) {
    trailing: for (const lang of languages) {
      for (const { re, rule } of words(lang).trailingRepeats) {
        const m = re.exec(rest);
        const recurrence = m && rule(m);
        if (!m || !recurrence) continue;
        result.recurrence = recurrence;
        cut(m);
        break trailing;
      }
    }
  }
  // A repeat starts on its own first day: a time alone does not move it to the time's next day.
  if (result.recurrence && (!result.due || onlyTime)) {
    const time = result.due?.time ?? null;
    result.due = { date: firstOccurrence(result.recurrence, now, time), time };
  }

  result.title = rest
    .replace(KEPT_RE, (_, c: string) => kept[c.charCodeAt(0) - KEPT_BASE])
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^[,;:–—-]+\s*|\s*[,;:–—-]+$/g, '')
    .trim();
  return result;
}
