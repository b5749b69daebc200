import { ENGLISH_CATALOGUE, loadCatalogue } from '../core/catalogues';
import { chooseLocale, setLocale, type Locale } from '../core/i18n';
import { isDesktopHost } from './host/bridge';
import { systemLanguages as hostLanguages } from './host/program';

/** How long the boot waits for the host's list of system languages. */
export const SYSTEM_LANGUAGES_WAIT_MS = 1_500;

async function systemLanguages(): Promise<string[] | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), SYSTEM_LANGUAGES_WAIT_MS)));
  try {
    const answer = await Promise.race([hostLanguages().catch(() => null), timeout]);
    return Array.isArray(answer) ? answer.filter((l): l is string => typeof l === 'string') : null;
  } finally {
    clearTimeout(timer);
  }
}

function browserLanguages(): string[] {
  if (typeof navigator === 'undefined') return [];
  if (navigator.languages?.length) return [...navigator.languages];
  return navigator.language ? [navigator.language] : [];
}

/**
 * Chooses the interface language: inside the host from the system's preferred languages (when the
 * host answers in time and names any), else from the browser's; loads its catalogue and marks the
 * page with it. Never fails.
 */
export async function chooseLanguage(): Promise<Locale> {
  let preferred: string[] | null = null;
  if (isDesktopHost()) {
    const fromHost = await systemLanguages();
    if (fromHost?.length) preferred = fromHost;
  }
  const locale = chooseLocale(preferred ?? browserLanguages());
  const catalogue = await loadCatalogue(locale);
  // A language whose module failed to load falls back to English as a whole.
  const applied: Locale = catalogue === ENGLISH_CATALOGUE ? 'en' : locale;
  setLocale(applied, catalogue);
  if (typeof document !== 'undefined') document.documentElement.lang = applied;
  return applied;
}
