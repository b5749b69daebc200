import { afterEach, describe, expect, it } from 'vitest';
import { ENGLISH_CATALOGUE, loadCatalogue } from './catalogues';
import { chooseLocale, getLocale, LOCALES, setLocale, t } from './i18n';

afterEach(() => setLocale('en', ENGLISH_CATALOGUE));

describe('t', () => {
  it.each([
    ['a plain text', 'main.signedIn', undefined, 'Signed in'],
    ['a placeholder', 'review.exportSaved', { name: 'week.html' }, 'Saved week.html'],
    ['a placeholder without its parameter stays', 'review.exportSaved', {}, 'Saved {name}'],
    ['an unrelated parameter is ignored', 'updater.youreOn', { other: 1 }, "You're on Lumivane {version}"],
    ['a number parameter', 'updater.youreOn', { version: 2 }, "You're on Lumivane 2"],
    ['an unknown key is empty', 'nothing.here', undefined, ''],
    ['plural one', 'menuBar.tooltip', { count: 1 }, 'Lumivane: 1 thing left today'],
    ['plural other', 'menuBar.tooltip', { count: 4 }, 'Lumivane: 4 things left today'],
    ['plural without a count takes other', 'menuBar.tooltip', undefined, 'Lumivane: {count} things left today'],
    ['quoted title', 'quickAdd.added', { title: 'call mum' }, 'Added "call mum"'],
  ])('%s', (_, key, params, expected) => {
    expect(t(key, params as Record<string, string | number>)).toBe(expected);
  });

  it('falls back to English for a key the language lacks', () => {
    setLocale('de', { 'main.signedIn': 'Angemeldet' });
    expect(t('main.signedIn')).toBe('Angemeldet');
    expect(t('updater.checking')).toBe('Checking…');
  });

  it.each([
    ['fr', 0, "Lumivane : encore 0 chose aujourd'hui"],
    ['fr', 1, "Lumivane : encore 1 chose aujourd'hui"],
    ['fr', 2, "Lumivane : encore 2 choses aujourd'hui"],
    ['ja', 1, 'Lumivane: 今日の残り 1 件'],
    ['de', 1, 'Lumivane: heute noch 1 Sache offen'],
  ] as const)('picks the plural form by the rules of %s for %d', async (locale, count, expected) => {
    setLocale(locale, await loadCatalogue(locale));
    expect(t('menuBar.tooltip', { count })).toBe(expected);
  });

  it('never fails on a malformed entry', () => {
    setLocale('de', { broken: { one: 'x' } as never, 'x.y': 42 as never });
    expect(t('broken', { count: 1 })).toBe('');
    expect(t('x.y')).toBe('');
  });
});

describe('chooseLocale', () => {
  it.each([
    [['fr-CA', 'en-US'], 'fr'],
    [['nl-NL', 'de-DE'], 'nl'],
    [['zh-Hans-CN', 'de-DE'], 'de'],
    [['zh-Hans-CN'], 'en'],
    [['pt-PT'], 'pt-BR'],
    [['PT-br'], 'pt-BR'],
    [['JA'], 'ja'],
    [['en_GB', 'de'], 'en'],
    [['vi-VN'], 'vi'],
    [[], 'en'],
    [['', '  '], 'en'],
  ])('%j → %s', (preferred, expected) => {
    expect(chooseLocale(preferred)).toBe(expected);
  });
});

// Every text the host paths, the tray and the panel ask for.
const REQUIRED_KEYS = [
  'appIcons.founderGold', 'appIcons.trophy', 'auth.signInLinkNotForThisDevice', 'common.dismiss', 'common.habits',
  'common.markAsDone', 'common.overdue', 'common.today', 'import.msCancelled', 'import.msFailed', 'main.signInFailed',
  'main.signedIn', 'menuBar.addPlaceholder', 'menuBar.hintLinux', 'menuBar.hintMac', 'menuBar.hintWindows', 'menuBar.open',
  'menuBar.quit', 'menuBar.settingMac', 'menuBar.settingTray', 'menuBar.stillRunningLinux', 'menuBar.stillRunningMac',
  'menuBar.stillRunningTitle', 'menuBar.stillRunningTray', 'menuBar.tooltip', 'menuBar.tooltipNone', 'quickAdd.added',
  'review.exportFailed', 'review.exportOpenedInBrowser', 'review.exportSaved', 'settings.updates', 'updater.automaticNote',
  'updater.checkForUpdates', 'updater.checking', 'updater.couldNotCheck', 'updater.downloadingUpdate',
  'updater.lumivaneIsAvailable', 'updater.managedInstall', 'updater.microsoftStore', 'updater.upToDate',
  'updater.updateAndRestart', 'updater.updateAvailable', 'updater.updateFailed', 'updater.youreOn',
  ...['cobalt', 'violet', 'forest', 'rose', 'plum', 'ember', 'slate', 'midnight', 'bronze', 'silver', 'platinum', 'sapphire',
    'emerald', 'ruby', 'amethyst', 'diamond'].map((c) => `colours.${c}`),
];

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
const texts = (entry: unknown) => (typeof entry === 'string' ? [entry] : Object.values(entry as object));

describe('catalogues', () => {
  it('English holds every required key with a text', () => {
    for (const key of REQUIRED_KEYS) expect(texts(ENGLISH_CATALOGUE[key]).join(''), key).not.toBe('');
  });

  it.each(LOCALES.filter((l) => l !== 'en'))('%s has every English key, with its placeholders', async (locale) => {
    const catalogue = await loadCatalogue(locale);
    expect(catalogue).not.toBe(ENGLISH_CATALOGUE);
    expect(Object.keys(catalogue).sort()).toEqual(Object.keys(ENGLISH_CATALOGUE).sort());
    for (const [key, english] of Object.entries(ENGLISH_CATALOGUE)) {
      const wanted = new Set(texts(english).flatMap(placeholders).filter((p) => p !== 'count'));
      for (const text of texts(catalogue[key])) {
        expect(text, `${locale} ${key}`).not.toBe('');
        for (const p of wanted) expect(text, `${locale} ${key}`).toContain(`{${p}}`);
      }
    }
  });

  // French and Portuguese take the "one" form for 0 too, so a form that writes "1" would show it for 0.
  it.each(LOCALES)('%s shows the count itself in every plural text', async (locale) => {
    const catalogue = await loadCatalogue(locale);
    setLocale(locale, catalogue);
    for (const [key, entry] of Object.entries(catalogue)) {
      if (typeof entry === 'string') continue;
      for (const count of [0, 1, 2, 5, 21]) expect(t(key, { count }), `${locale} ${key}`).toMatch(new RegExp(`(^|\\D)${count}(\\D|$)`));
    }
  });

  it('starts in English', () => {
    expect(getLocale()).toBe('en');
  });
});
