import { t } from './i18n';

export type AppIconCondition = { years: number } | { level: number } | { resolutions: number };

export interface AppIcon {
  id: string;
  /** Catalogue key of the icon's name. */
  nameKey: string;
  readonly name: string;
  earned?: AppIconCondition;
}

function entry(id: string, earned?: AppIconCondition, nameKey = `colours.${id}`): AppIcon {
  return {
    id,
    nameKey,
    get name() {
      return t(nameKey);
    },
    ...(earned ? { earned } : {}),
  };
}

/** The app icons the user can choose from, in the picker's order. */
export const APP_ICONS: readonly AppIcon[] = [
  entry('cobalt'),
  entry('founder', undefined, 'appIcons.founderGold'),
  entry('violet'),
  entry('forest'),
  entry('rose'),
  entry('plum'),
  entry('ember'),
  entry('slate'),
  entry('midnight'),
  entry('bronze'),
  entry('silver'),
  entry('platinum'),
  entry('sapphire', { years: 1 }),
  entry('emerald', { years: 3 }),
  entry('ruby', { level: 20 }),
  entry('amethyst', { level: 30 }),
  entry('diamond', { level: 50 }),
  entry('trophy', { resolutions: 1 }, 'appIcons.trophy'),
];

export const DEFAULT_APP_ICON = APP_ICONS[0].id;

export interface AccountUser {
  createdAt?: unknown;
}

const validStart = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/**
 * Whole years by the local calendar from the account's start (the earlier of the user's createdAt
 * and `since`) to `now`; 0 without a start, never below 0.
 */
export function accountYears(user: AccountUser | null | undefined, now: number, since?: number): number {
  const starts = [user?.createdAt, since].filter(validStart);
  if (!starts.length || !Number.isFinite(now)) return 0;
  const start = new Date(Math.min(...starts));
  const end = new Date(now);
  let years = end.getFullYear() - start.getFullYear();
  const before =
    end.getMonth() < start.getMonth() || (end.getMonth() === start.getMonth() && end.getDate() < start.getDate());
  if (before) years -= 1;
  return Math.max(0, years);
}

/** Whether the user has earned an icon; a level or count that is not given counts as met. */
export function hasEarnedAppIcon(
  icon: AppIcon,
  user: AccountUser | null | undefined,
  now: number,
  since?: number,
  level?: number,
  resolutions?: number,
): boolean {
  try {
    const cond = icon.earned;
    if (!cond) return true;
    if ('level' in cond) return level === undefined || level === null || level >= cond.level;
    if ('resolutions' in cond) return resolutions === undefined || resolutions === null || resolutions >= cond.resolutions;
    return accountYears(user, now, since) >= cond.years;
  } catch {
    return false;
  }
}

/** The icon to show: the chosen one when it exists and is earned now, else the default. */
export function effectiveAppIcon(
  id: string | null | undefined,
  user: AccountUser | null | undefined,
  level?: number,
  resolutions?: number,
): string {
  try {
    const icon = APP_ICONS.find((i) => i.id === id);
    if (icon && hasEarnedAppIcon(icon, user, Date.now(), undefined, level, resolutions)) return icon.id;
  } catch {
    // fall through to the default
  }
  return DEFAULT_APP_ICON;
}
