import { afterEach, describe, expect, it, vi } from 'vitest';
import { ENGLISH_CATALOGUE } from '../core/catalogues';
import { getLocale, setLocale, t } from '../core/i18n';
import { FakeHost } from '../test/fake-host';
import { chooseLanguage, SYSTEM_LANGUAGES_WAIT_MS } from './language';

function browser(languages: string[]) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(languages);
}

afterEach(() => {
  FakeHost.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
  setLocale('en', ENGLISH_CATALOGUE);
});

describe('chooseLanguage', () => {
  it("takes the host's system languages over the browser's", async () => {
    browser(['fr-FR']);
    new FakeHost().install().handle('system_languages', () => ['de-DE', 'en-US']);
    await expect(chooseLanguage()).resolves.toBe('de');
    expect(document.documentElement.lang).toBe('de');
    expect(t('main.signedIn')).toBe('Angemeldet');
  });

  it.each([
    ['a failure', () => { throw 'unsupported'; }],
    ['an empty list', () => []],
    ['no list', () => null],
  ])("uses the browser's languages after %s", async (_, answer) => {
    browser(['it-IT']);
    new FakeHost().install().handle('system_languages', answer);
    await expect(chooseLanguage()).resolves.toBe('it');
  });

  it('waits at most 1.5 s for the host', async () => {
    vi.useFakeTimers();
    browser(['es-ES']);
    const host = new FakeHost().install().handle('system_languages', () => new Promise(() => {}));
    const choice = chooseLanguage();
    await vi.advanceTimersByTimeAsync(SYSTEM_LANGUAGES_WAIT_MS);
    await expect(choice).resolves.toBe('es');
    expect(host.callsOf('system_languages')).toHaveLength(1);
  });

  it('asks no host on the web', async () => {
    browser(['ja-JP']);
    await expect(chooseLanguage()).resolves.toBe('ja');
    expect(getLocale()).toBe('ja');
  });
});
