import en from '../locales/en';
import type { Locale, MessageCatalogue } from './i18n';

type Loader = () => Promise<{ default: MessageCatalogue }>;

// English is part of the main module; every other language is a module of its own, loaded when chosen.
const LOADERS: Record<Exclude<Locale, 'en'>, Loader> = {
  de: () => import('../locales/de'),
  es: () => import('../locales/es'),
  fr: () => import('../locales/fr'),
  it: () => import('../locales/it'),
  ja: () => import('../locales/ja'),
  nl: () => import('../locales/nl'),
  'pt-BR': () => import('../locales/pt-BR'),
  vi: () => import('../locales/vi'),
};

/** The catalogue of a language; English when the language's module cannot be loaded. */
export async function loadCatalogue(locale: Locale): Promise<MessageCatalogue> {
  if (locale === 'en') return en;
  try {
    return (await LOADERS[locale]()).default;
  } catch {
    return en;
  }
}

export { en as ENGLISH_CATALOGUE };
