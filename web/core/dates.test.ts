import { afterEach, describe, expect, it } from 'vitest';
import { ENGLISH_CATALOGUE, loadCatalogue } from './catalogues';
import { addDays, addMonths, daysBetween, todayStr } from './dates';
import { formatDateLong } from './format';
import { setLocale } from './i18n';

describe('addDays', () => {
  it.each([
    ['2025-01-31', 1, '2025-02-01'],
    ['2025-03-01', -1, '2025-02-28'],
    ['2024-03-01', -1, '2024-02-29'],
    ['2024-12-31', 1, '2025-01-01'],
    ['2025-01-01', -1, '2024-12-31'],
    // Across the spring and autumn clock changes of the test zone.
    ['2025-03-29', 1, '2025-03-30'],
    ['2025-03-30', 1, '2025-03-31'],
    ['2025-10-25', 2, '2025-10-27'],
    ['2025-10-27', -2, '2025-10-25'],
    ['2025-06-15', 0, '2025-06-15'],
    ['2025-06-15', 365, '2026-06-15'],
  ])('%s %+d → %s', (date, days, expected) => {
    expect(addDays(date, days)).toBe(expected);
  });
});

describe('addMonths and daysBetween', () => {
  it.each([
    ['2025-01-31', 1, '2025-02-28'],
    ['2024-01-31', 1, '2024-02-29'],
    ['2025-12-15', 1, '2026-01-15'],
    ['2025-01-15', -1, '2024-12-15'],
  ])('addMonths(%s, %d) → %s', (date, months, expected) => {
    expect(addMonths(date, months)).toBe(expected);
  });

  it('counts whole days across a clock change', () => {
    expect(daysBetween('2025-03-29', '2025-04-01')).toBe(3);
    expect(daysBetween('2025-11-01', '2025-10-25')).toBe(-7);
  });
});

describe('todayStr', () => {
  it.each([
    // 23:30 UTC on 31 December is already 1 January in the test zone.
    [Date.UTC(2024, 11, 31, 23, 30), '2025-01-01'],
    [Date.UTC(2025, 2, 30, 0, 59), '2025-03-30'],
    [Date.UTC(2025, 5, 1, 12), '2025-06-01'],
  ])('%d → %s', (instant, expected) => {
    expect(todayStr(instant)).toBe(expected);
  });
});

describe('formatDateLong', () => {
  afterEach(() => setLocale('en', ENGLISH_CATALOGUE));
  const now = new Date(2025, 5, 10, 9).getTime();

  it.each([
    ['en', '2025-06-12', 'Thursday, Jun 12'],
    ['en', '2026-01-02', 'Friday, Jan 2, 2026'],
    ['de', '2025-06-12', 'Donnerstag, 12. Juni'],
    ['de', '2024-12-31', 'Dienstag, 31. Dez. 2024'],
  ] as const)('%s %s → %s', async (locale, date, expected) => {
    setLocale(locale, await loadCatalogue(locale));
    expect(formatDateLong(date, now)).toBe(expected);
  });
});
