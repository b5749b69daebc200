import type { Settings } from './model';

/** Accent colours the settings offer, by the name of their colour. */
export const ACCENTS: Readonly<Record<string, { light: string; dark: string }>> = {
  cobalt: { light: '#2563eb', dark: '#5b8cff' },
  violet: { light: '#7c3aed', dark: '#a78bfa' },
  forest: { light: '#15803d', dark: '#4ade80' },
  rose: { light: '#e11d48', dark: '#fb7185' },
  ember: { light: '#ea580c', dark: '#fb923c' },
  slate: { light: '#475569', dark: '#94a3b8' },
};

export interface PageAttributes {
  theme: 'light' | 'dark';
  properties: Record<string, string>;
}

/** The root element's theme and accent properties for the settings and the system's preference. */
export function pageAttributes(settings: Pick<Settings, 'theme' | 'accent'>, systemDark: boolean): PageAttributes {
  const theme = settings.theme === 'system' ? (systemDark ? 'dark' : 'light') : settings.theme;
  const accent = (ACCENTS[settings.accent] ?? ACCENTS.cobalt)[theme];
  return {
    theme,
    properties: {
      '--accent': accent,
      '--accent-soft': `color-mix(in srgb, ${accent} 14%, transparent)`,
    },
  };
}
