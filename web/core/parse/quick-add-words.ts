import type { Frequency, Recurrence } from '../model';

/** A phrase that states a repeat, and the rule it states; null for a phrase that reads as none (every 0 days). */
export interface RepeatPhrase {
  re: RegExp;
  rule: (m: RegExpExecArray) => Recurrence | null;
}

/** A time of day that chrono-node's parser for the language misses or misreads. */
export interface TimePhrase {
  re: RegExp;
  read: (m: RegExpMatchArray) => { hour: number; minute: number } | null;
}

/** The words of one language that the quick-add parser reads around chrono-node. */
export interface LanguageWords {
  /** Words written just before a date that introduce it ("by", "until"); they go with the date. */
  before: string[];
  /** Particles written just after a date that introduce it (Japanese). */
  after: string[];
  /** Phrases that state a repeat wherever they stand ("every week"). */
  repeats: RepeatPhrase[];
  /** Words that state a repeat only at the end of the line ("weekly"): inside a title they are words. */
  trailingRepeats: RepeatPhrase[];
  times: TimePhrase[];
  /** Phrases that chrono-node reads as a time but that are none: they stay in the title. */
  notDates?: RegExp[];
}

const UNITS: Frequency[] = ['daily', 'weekly', 'monthly', 'yearly'];

// Letters and digits of any script: JavaScript's \b only knows ASCII words.
const START = '(?<![\\p{L}\\p{M}\\p{N}_])';
const END = '(?![\\p{L}\\p{M}\\p{N}_])';
const word = (source: string) => new RegExp(`${START}(?:${source})${END}`, 'iu');

const fixed = (rule: Recurrence) => () => ({ ...rule });

interface RepeatWords {
  /** "every" before a unit or a weekday. */
  every: string;
  /** Day, week, month and year, in any form that follows "every" or a count. */
  units: [string, string, string, string];
  /** "every other" before a unit, when the language says it so. */
  everyOther?: string;
  /** "every" before a count and a unit ("alle 2 Wochen"), when it differs from `every`. */
  everyCount?: string;
  /** Sunday to Saturday. */
  weekdays: string[];
  /** The words that join two weekdays. */
  and: string;
  /** "every working day", anywhere. */
  workdays: string;
  /** Adverbs read only at the end of the line: daily, weekly, monthly, yearly, and on weekdays. */
  adverbs: Partial<Record<Frequency, string>>;
}

/** The weekdays named in a matched phrase, Sunday first, each once; none for a phrase that names none. */
function weekdaysIn(text: string, weekdays: string[]): number[] {
  const days = new Set<number>();
  weekdays.forEach((source, day) => {
    if (new RegExp(`${START}(?:${source})${END}`, 'iu').test(text)) days.add(day);
  });
  return [...days].sort((a, b) => a - b);
}

function interval(count: string | undefined): number | null {
  const n = count ? Number(count) : 1;
  return n >= 1 && n <= 365 ? n : null;
}

function repeatPhrases(w: RepeatWords): { repeats: RepeatPhrase[]; trailingRepeats: RepeatPhrase[] } {
  const unit = `(${w.units.map((u) => `(${u})`).join('|')})`;
  const unitOf = (m: RegExpExecArray, first: number) => UNITS[w.units.findIndex((_, i) => m[first + 1 + i] !== undefined)];
  const day = `(?:${w.weekdays.join('|')})`;
  const repeats: RepeatPhrase[] = [
    { re: word(w.workdays), rule: fixed({ freq: 'weekdays', interval: 1 }) },
    {
      re: word(`(?:${w.everyCount ?? w.every})\\s+(\\d{1,3})\\s+${unit}`),
      rule: (m) => {
        const n = interval(m[1]);
        return n ? { freq: unitOf(m, 2), interval: n } : null;
      },
    },
    { re: word(`(?:${w.every})\\s+${unit}`), rule: (m) => ({ freq: unitOf(m, 1), interval: 1 }) },
    {
      re: word(`(?:${w.every})\\s+${day}(?:\\s*(?:,|&|${w.and})\\s*${day})*`),
      rule: (m) => {
        const days = weekdaysIn(m[0], w.weekdays);
        return days.length ? { freq: 'weekly', interval: 1, weekdays: days } : null;
      },
    },
  ];
  if (w.everyOther) repeats.splice(1, 0, { re: word(`(?:${w.everyOther})\\s+${unit}`), rule: (m) => ({ freq: unitOf(m, 1), interval: 2 }) });
  const trailingRepeats = Object.entries(w.adverbs).map(([freq, source]) => ({
    // Trailing punctuation goes with it; nothing else may follow.
    re: new RegExp(`${START}(?:${source})[\\s.,;:!]*$`, 'iu'),
    rule: fixed({ freq: freq as Frequency, interval: 1 }),
  }));
  return { repeats, trailingRepeats };
}

/** 12-hour readings: a part of the day after the hour moves it into the afternoon or the night. */
function hourOf(hour: number, part: 'am' | 'pm' | 'night' | 'noon' | null): number | null {
  if (hour > 24) return null;
  if (hour === 24) return 0;
  if (part === 'am') return hour === 12 ? 0 : hour;
  if (part === 'pm') return hour < 12 ? hour + 12 : hour;
  // Night: "11 at night" is 23:00, "2 at night" is 02:00, "12 at night" is midnight.
  if (part === 'night') return hour === 12 ? 0 : hour >= 6 && hour < 12 ? hour + 12 : hour;
  // Midday: 11 and 12 stay, 1 to 10 are after noon.
  if (part === 'noon') return hour < 11 ? hour + 12 : hour;
  return hour;
}

function time(source: string, parts: Record<string, 'am' | 'pm' | 'night' | 'noon'> = {}, bounded = true): TimePhrase {
  return {
    re: bounded ? word(source) : new RegExp(source, 'iu'),
    read: (m) => {
      const g = m.groups ?? {};
      const minute = g.minute ? Number(g.minute) : g.half ? 30 : 0;
      const part = g.part ? (parts[g.part.toLowerCase().replace(/\s+/g, ' ').replace(/’/g, "'")] ?? null) : null;
      const hour = hourOf(Number(g.hour), part);
      return hour === null || minute > 59 ? null : { hour, minute };
    },
  };
}

const H = '(?<hour>\\d{1,2})';
const MM = '(?<minute>\\d{2})';

const EN = repeatPhrases({
  every: 'every',
  everyOther: 'every\\s+other',
  units: ['days?', 'weeks?', 'months?', 'years?'],
  weekdays: [
    'sun(?:day)?s?',
    'mon(?:day)?s?',
    'tue(?:s|sday)?s?',
    'wed(?:nes|nesday)?s?',
    'thu(?:r|rs|rsday)?s?',
    'fri(?:day)?s?',
    'sat(?:ur|urday)?s?',
  ],
  and: 'and',
  workdays: 'every\\s+weekday',
  adverbs: { daily: 'daily', weekdays: '(?:on\\s+)?weekdays', weekly: 'weekly', monthly: 'monthly', yearly: 'yearly|annually' },
});

const DE = repeatPhrases({
  every: 'jede[nrs]?',
  everyOther: 'jede[nrs]?\\s+zweite[nrs]?',
  everyCount: 'alle',
  units: ['tage?n?', 'wochen?', 'monate?n?', 'jahre?n?'],
  weekdays: ['sonntag', 'montag', 'dienstag', 'mittwoch', 'donnerstag', 'freitag', 'samstag|sonnabend'],
  and: 'und',
  workdays: 'jede[nrs]?\\s+werktag',
  adverbs: { daily: 'täglich', weekdays: 'werktags', weekly: 'wöchentlich', monthly: 'monatlich', yearly: 'jährlich' },
});

const FR = repeatPhrases({
  every: 'chaque|tou(?:te)?s\\s+les',
  units: ['jours?', 'semaines?', 'mois', 'ans|années?'],
  weekdays: ['dimanches?', 'lundis?', 'mardis?', 'mercredis?', 'jeudis?', 'vendredis?', 'samedis?'],
  and: 'et',
  workdays: 'chaque\\s+jour\\s+ouvrable|tous\\s+les\\s+jours\\s+ouvrables',
  adverbs: {
    daily: 'quotidiennement',
    weekdays: 'en\\s+semaine',
    weekly: 'hebdomadairement',
    monthly: 'mensuellement',
    yearly: 'annuellement',
  },
});

const ES = repeatPhrases({
  every: 'cada|tod[oa]s\\s+l[oa]s',
  units: ['días?|dias?', 'semanas?', 'mes(?:es)?', 'años?'],
  weekdays: ['domingos?', 'lunes', 'martes', 'miércoles|miercoles', 'jueves', 'viernes', 'sábados?|sabados?'],
  and: 'y|e',
  workdays: 'cada\\s+día\\s+laborable|todos\\s+los\\s+días\\s+laborables|cada\\s+dia\\s+laborable|todos\\s+los\\s+dias\\s+laborables',
  adverbs: {
    daily: 'diariamente|a\\s+diario',
    weekdays: 'entre\\s+semana',
    weekly: 'semanalmente',
    monthly: 'mensualmente',
    yearly: 'anualmente',
  },
});

const PT = repeatPhrases({
  // "toda a semana" is all week long, not every week.
  every: 'a\\s+cada|cada|todos\\s+os|todas\\s+as|todo|toda',
  units: ['dias?', 'semanas?', 'm[eê]s(?:es)?', 'anos?'],
  weekdays: [
    'domingos?',
    'segundas?(?:-feiras?)?',
    'terças?(?:-feiras?)?|tercas?(?:-feiras?)?',
    'quartas?(?:-feiras?)?',
    'quintas?(?:-feiras?)?',
    'sextas?(?:-feiras?)?',
    'sábados?|sabados?',
  ],
  and: 'e',
  workdays: 'todo\\s+dia\\s+útil|todos\\s+os\\s+dias\\s+úteis',
  adverbs: {
    daily: 'diariamente',
    weekdays: '(?:em\\s+|nos\\s+)?dias\\s+úteis',
    weekly: 'semanalmente',
    monthly: 'mensalmente',
    yearly: 'anualmente',
  },
});

const IT = repeatPhrases({
  every: 'ogni|tutti\\s+i|tutte\\s+le',
  units: ['giorn[oi]', 'settiman[ae]', 'mes[ei]', 'ann[oi]'],
  weekdays: ['domenica|domeniche', 'lunedì|lunedi', 'martedì|martedi', 'mercoledì|mercoledi', 'giovedì|giovedi', 'venerdì|venerdi', 'sabat[oi]'],
  and: 'e',
  workdays: 'ogni\\s+giorno\\s+feriale|tutti\\s+i\\s+giorni\\s+feriali',
  adverbs: {
    daily: 'quotidianamente',
    weekdays: '(?:nei\\s+)?giorni\\s+feriali',
    weekly: 'settimanalmente',
    monthly: 'mensilmente',
    yearly: 'annualmente',
  },
});

const NL = repeatPhrases({
  every: 'elke|iedere|elk|ieder|om\\s+de',
  units: ['dag(?:en)?', 'weken|week', 'maand(?:en)?', 'jaar|jaren'],
  weekdays: ['zondag(?:en)?', 'maandag(?:en)?', 'dinsdag(?:en)?', 'woensdag(?:en)?', 'donderdag(?:en)?', 'vrijdag(?:en)?', 'zaterdag(?:en)?'],
  and: 'en',
  workdays: 'elke\\s+werkdag|iedere\\s+werkdag',
  adverbs: { daily: 'dagelijks', weekdays: '(?:op\\s+)?werkdagen|doordeweeks', weekly: 'wekelijks', monthly: 'maandelijks', yearly: 'jaarlijks' },
});

const VI = repeatPhrases({
  every: 'mỗi',
  units: ['ngày', 'tuần', 'tháng', 'năm'],
  weekdays: ['chủ\\s+nhật', 'thứ\\s+(?:hai|2)', 'thứ\\s+(?:ba|3)', 'thứ\\s+(?:tư|4)', 'thứ\\s+(?:năm|5)', 'thứ\\s+(?:sáu|6)', 'thứ\\s+(?:bảy|7)'],
  and: 'và',
  workdays: 'mỗi\\s+ngày\\s+làm\\s+việc',
  adverbs: {
    daily: 'h[àằ]ng\\s+ngày',
    weekdays: '(?:vào\\s+)?(?:các\\s+)?ngày\\s+làm\\s+việc',
    weekly: 'h[àằ]ng\\s+tuần',
    monthly: 'h[àằ]ng\\s+tháng',
    yearly: 'h[àằ]ng\\s+năm',
  },
});

// Japanese writes no spaces, so its phrases have no word edges.
const JA_DAY = '([日月火水木金土])曜日?';
const JA_DAYS = '日月火水木金土';
const JA_UNITS: Record<string, Frequency> = { 日: 'daily', 週: 'weekly', 週間: 'weekly', 月: 'monthly', か月: 'monthly', ヶ月: 'monthly', ヵ月: 'monthly', カ月: 'monthly', 年: 'yearly' };
const JA_REPEATS: RepeatPhrase[] = [
  { re: /毎平日|平日毎日|毎営業日/u, rule: fixed({ freq: 'weekdays', interval: 1 }) },
  { re: /隔週/u, rule: fixed({ freq: 'weekly', interval: 2 }) },
  {
    // 毎週月曜日, 毎月曜 (every Monday), 毎週月曜と木曜
    re: new RegExp(`毎週?${JA_DAY}(?:[、,・と]${JA_DAY})*`, 'u'),
    rule: (m) => ({ freq: 'weekly', interval: 1, weekdays: [...new Set([...m[0].matchAll(/([日月火水木金土])曜/gu)].map((d) => JA_DAYS.indexOf(d[1])))].sort((a, b) => a - b) }),
  },
  {
    re: /(\d{1,3})(日|週間|週|か月|ヶ月|ヵ月|カ月|年)(?:ごと|毎)に?/u,
    rule: (m) => {
      const n = interval(m[1]);
      return n ? { freq: JA_UNITS[m[2]], interval: n } : null;
    },
  },
  { re: /毎(日|週|月|年)/u, rule: (m) => ({ freq: JA_UNITS[m[1]], interval: 1 }) },
];
const JA_TRAILING: RepeatPhrase[] = [{ re: /平日[\s。、]*$/u, rule: fixed({ freq: 'weekdays', interval: 1 }) }];

export const LANGUAGE_WORDS: Record<string, LanguageWords> = {
  en: { before: ['by', 'on', 'at', 'until', 'till', 'before', 'due', 'due by', 'due on'], after: [], ...EN, times: [] },
  de: {
    before: ['bis', 'bis zum', 'bis zur', 'bis am', 'am', 'um', 'an', 'vor', 'vor dem', 'spätestens', 'spätestens am', 'fällig am'],
    after: [],
    ...DE,
    times: [],
  },
  fr: {
    before: ['avant', 'avant le', "d'ici", "d'ici le", 'd’ici', 'd’ici le', 'pour', 'pour le', 'le', 'à', "jusqu'à", "jusqu'au", 'jusqu’à', 'jusqu’au'],
    after: [],
    ...FR,
    times: [
      // "à 15 heures", "à 3h de l'après-midi": chrono-node leaves the word behind or reads 03:00.
      time(`à\\s+${H}\\s*(?:h|heures?)\\s*${MM}?(?:\\s+(?<part>du\\s+matin|de\\s+l['’]après-midi|du\\s+soir|de\\s+la\\s+nuit))?`, {
        'du matin': 'am',
        "de l'après-midi": 'pm',
        'du soir': 'pm',
        'de la nuit': 'night',
      }),
    ],
  },
  es: {
    before: ['para', 'para el', 'antes del', 'antes de', 'hasta', 'hasta el', 'el', 'en'],
    after: [],
    ...ES,
    times: [
      // "a las 5 de la tarde", "a la 1", "a las 17:30 h"
      time(`a\\s+las?\\s+${H}(?:[:.h]${MM})?\\s*(?:h|hs|horas?)?(?:\\s+(?:de\\s+la|por\\s+la)\\s+(?<part>mañana|madrugada|tarde|noche))?`, {
        mañana: 'am',
        madrugada: 'am',
        tarde: 'pm',
        noche: 'night',
      }),
    ],
  },
  'pt-BR': {
    before: ['até', 'até a', 'até o', 'na', 'no', 'em', 'antes de', 'antes da', 'antes do', 'para', 'para a', 'para o'],
    after: [],
    ...PT,
    times: [
      // "às 14h", "às 14h30", "às 5 da tarde"; "as" without its accent only with an hour mark, as it is also an article.
      time(`(?:às|ás|as(?=\\s+\\d{1,2}(?:h|:|\\s*horas?)))\\s+${H}(?:[:h]${MM}?)?\\s*(?:horas?)?(?:\\s+(?:da|de)\\s+(?<part>manhã|madrugada|tarde|noite))?`, {
        manhã: 'am',
        madrugada: 'am',
        tarde: 'pm',
        noite: 'night',
      }),
      time(`${H}h${MM}?`),
    ],
  },
  it: {
    before: ['entro', 'entro il', 'per', 'per il', 'il', 'prima di', 'prima del', 'fino a', 'fino al'],
    after: [],
    ...IT,
    times: [
      // "alle 5 del pomeriggio", "alle ore 17"
      time(`(?:alle|all['’])\\s*(?:ore\\s+)?${H}(?:[:.]${MM})?(?:\\s+(?:del|di|della)\\s+(?<part>mattin[ao]|pomeriggio|sera|notte))?`, {
        mattina: 'am',
        mattino: 'am',
        pomeriggio: 'pm',
        sera: 'pm',
        notte: 'night',
      }),
    ],
  },
  nl: {
    before: ['op', 'voor', 'vóór', 'tegen', 'tot', 'uiterlijk', 'uiterlijk op'],
    after: [],
    ...NL,
    times: [
      // "om 5 uur 's middags": chrono-node reads 05:00.
      time(`om\\s+${H}(?:[:.]${MM})?\\s*(?:uur|u)?(?:\\s+['’]s\\s*(?<part>ochtends|morgens|middags|avonds|nachts))?`, {
        ochtends: 'am',
        morgens: 'am',
        middags: 'pm',
        avonds: 'pm',
        nachts: 'night',
      }),
    ],
  },
  vi: {
    before: ['vào', 'lúc', 'vào lúc', 'trước', 'đến', 'cho đến', 'hạn'],
    after: [],
    ...VI,
    // Breakfast, lunch and dinner name a part of the day after "eat" or "meal".
    notDates: [word('(?:ăn|bữa)\\s+(?:sáng|trưa|chiều|tối|khuya)')],
    times: [
      // "17h", "lúc 17h30", "5h chiều"
      time(`(?:lúc\\s+)?${H}h${MM}?(?:\\s+(?<part>sáng|trưa|chiều|tối|đêm))?`, { sáng: 'am', trưa: 'noon', chiều: 'pm', tối: 'pm', đêm: 'night' }),
    ],
  },
  ja: {
    before: [],
    after: ['までに', 'まで', 'より前に', '前に', 'には', 'に', 'の'],
    repeats: JA_REPEATS,
    trailingRepeats: JA_TRAILING,
    times: [
      // "朝9時", "夜7時": chrono-node drops the part of the day.
      time(`(?<part>朝|午前|昼|午後|夕方|夜|晩)${H}時(?:${MM.replace('\\d{2}', '\\d{1,2}')}分|(?<half>半))?`, {
        朝: 'am',
        午前: 'am',
        昼: 'noon',
        午後: 'pm',
        夕方: 'pm',
        夜: 'night',
        晩: 'night',
      }, false),
    ],
  },
};
LANGUAGE_WORDS.pt = LANGUAGE_WORDS['pt-BR'];
