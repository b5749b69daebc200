import en from '../locales/en';
import { createSubscribers } from './subscribers';

/** Message keys to texts, or to plural entries chosen by the parameter "count". */
export type PluralEntry = Partial<Record<Intl.LDMLPluralRule, string>> & { other: string };
export type MessageCatalogue = Record<string, string | PluralEntry>;

export const LOCALES = ['en', 'de', 'es', 'fr', 'it', 'ja', 'nl', 'pt-BR', 'vi'] as const;
export type Locale = (typeof LOCALES)[number];
export const DEFAULT_LOCALE: Locale = 'en';

export type MessageParams = Record<string, string | number | boolean | null | undefined>;

interface TranslatorState {
  locale: Locale;
  catalogue: MessageCatalogue;
  fallback: MessageCatalogue;
  plurals: Intl.PluralRules | null;
}

const state: TranslatorState = { locale: DEFAULT_LOCALE, catalogue: en, fallback: en, plurals: null };
const subscribers = createSubscribers();

/** Makes `locale` the interface language with its catalogue. */
export function setLocale(locale: Locale, catalogue: MessageCatalogue): void {
  state.locale = locale;
  state.catalogue = catalogue;
  state.plurals = null;
  subscribers.notify();
}

/** The current interface language tag. */
export function getLocale(): Locale {
  return state.locale;
}

/** Calls `listener` after each change of language; returns the function that stops it. */
export const subscribeLocale = subscribers.subscribe;

function pluralRules(): Intl.PluralRules {
  if (!state.plurals) {
    try {
      state.plurals = new Intl.PluralRules(state.locale);
    } catch {
      state.plurals = new Intl.PluralRules(DEFAULT_LOCALE);
    }
  }
  return state.plurals;
}

function pick(entry: string | PluralEntry, params: MessageParams | undefined, rules: () => Intl.PluralRules): string {
  if (typeof entry === 'string') return entry;
  const count = Number(params?.count);
  if (!Number.isFinite(count)) return entry.other;
  return entry[rules().select(count)] ?? entry.other;
}

function fill(text: string, params: MessageParams | undefined): string {
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => {
    const value = params[name];
    return value === undefined ? whole : String(value);
  });
}

function isEntry(value: unknown): value is string | PluralEntry {
  return typeof value === 'string' || (typeof value === 'object' && value !== null && typeof (value as PluralEntry).other === 'string');
}

/**
 * The text of `key` in the current language, else in English, else the empty text. Placeholders
 * {name} take the parameter of that name; one without a parameter stays as written. Never fails.
 */
export function t(key: string, params?: MessageParams): string {
  try {
    const own = Object.hasOwn(state.catalogue, key) ? state.catalogue[key] : undefined;
    if (isEntry(own)) return fill(pick(own, params, pluralRules), params);
    const english = Object.hasOwn(state.fallback, key) ? state.fallback[key] : undefined;
    if (isEntry(english)) return fill(pick(english, params, () => new Intl.PluralRules(DEFAULT_LOCALE)), params);
  } catch {
    // A malformed entry falls through to the empty text.
  }
  return '';
}

/**
 * The first supported language among `preferred` (in order): an exact tag first, then the same
 * language in another region ("fr-CA" → "fr", "pt-PT" → "pt-BR"); English when none fits.
 */
export function chooseLocale(preferred: readonly string[]): Locale {
  for (const raw of preferred) {
    if (typeof raw !== 'string') continue;
    const tag = raw.trim().replace(/_/g, '-').toLowerCase();
    if (!tag) continue;
    const exact = LOCALES.find((l) => l.toLowerCase() === tag);
    if (exact) return exact;
    const language = tag.split('-')[0];
    const same = LOCALES.find((l) => l.toLowerCase().split('-')[0] === language);
    if (same) return same;
  }
  return DEFAULT_LOCALE;
}
