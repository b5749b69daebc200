import { afterEach, describe, expect, it, vi } from 'vitest';
import { accountYears, APP_ICONS, DEFAULT_APP_ICON, effectiveAppIcon, hasEarnedAppIcon } from './app-icons';

const at = (y: number, m: number, d: number) => new Date(y, m - 1, d, 12).getTime();
const icon = (id: string) => APP_ICONS.find((i) => i.id === id)!;

describe('accountYears', () => {
  it.each([
    ['one year on the anniversary', { createdAt: at(2024, 3, 1) }, at(2025, 3, 1), undefined, 1],
    ['not yet the day before', { createdAt: at(2024, 3, 1) }, at(2025, 2, 28), undefined, 0],
    ['the earlier start counts', { createdAt: at(2024, 3, 1) }, at(2025, 3, 1), at(2022, 1, 1), 3],
    ['a start of 0 does not count', { createdAt: 0 }, at(2025, 3, 1), at(2023, 3, 1), 2],
    ['no start', null, at(2025, 3, 1), undefined, 0],
    ['not a number', { createdAt: 'x' }, at(2025, 3, 1), Number.NaN, 0],
    ['a start in the future', { createdAt: at(2030, 1, 1) }, at(2025, 3, 1), undefined, 0],
  ])('%s', (_, user, now, since, expected) => {
    expect(accountYears(user, now, since)).toBe(expected);
  });
});

describe('hasEarnedAppIcon', () => {
  const now = at(2025, 6, 1);
  it.each([
    ['no condition', 'cobalt', null, undefined, undefined, true],
    ['years not met', 'sapphire', { createdAt: at(2024, 6, 2) }, undefined, undefined, false],
    ['years met', 'sapphire', { createdAt: at(2024, 6, 1) }, undefined, undefined, true],
    ['years without a user', 'emerald', null, undefined, undefined, false],
    ['level not given', 'ruby', null, undefined, undefined, true],
    ['level below', 'ruby', null, 19, undefined, false],
    ['level reached', 'diamond', null, 50, undefined, true],
    ['resolutions none', 'trophy', null, undefined, 0, false],
    ['resolutions one', 'trophy', null, undefined, 1, true],
  ])('%s', (_, id, user, level, resolutions, expected) => {
    expect(hasEarnedAppIcon(icon(id), user, now, undefined, level, resolutions)).toBe(expected);
  });
});

describe('effectiveAppIcon', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['a free icon', 'violet', null, undefined, undefined, 'violet'],
    ['an unknown id', 'gold', null, undefined, undefined, DEFAULT_APP_ICON],
    ['no choice', null, null, undefined, undefined, DEFAULT_APP_ICON],
    ['an icon not yet earned', 'sapphire', { createdAt: at(2025, 1, 1) }, undefined, undefined, DEFAULT_APP_ICON],
    ['an earned icon', 'sapphire', { createdAt: at(2024, 1, 1) }, undefined, undefined, 'sapphire'],
    ['a level too low', 'amethyst', null, 29, undefined, DEFAULT_APP_ICON],
    ['a trophy earned', 'trophy', null, undefined, 2, 'trophy'],
  ])('%s', (_, id, user, level, resolutions, expected) => {
    vi.useFakeTimers({ now: at(2025, 6, 1) });
    expect(effectiveAppIcon(id, user, level, resolutions)).toBe(expected);
  });

  it('lists the 18 icons in order with their names', () => {
    expect(APP_ICONS.map((i) => i.id).join(' ')).toBe(
      'cobalt founder violet forest rose plum ember slate midnight bronze silver platinum sapphire emerald ruby amethyst diamond trophy',
    );
    expect(icon('founder').nameKey).toBe('appIcons.founderGold');
    expect(icon('plum').nameKey).toBe('colours.plum');
  });
});
