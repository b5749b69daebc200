import { t } from '../core/i18n';
import { mergeSettings, SETTINGS_ID, type ThemeChoice } from '../core/model';
import { ACCENTS } from '../core/theme';
import { store } from '../services/store';
import { SetGroup } from './set-group';
import { SetRow } from './set-row';
import { useVunt } from './use-vunt';

const THEMES: { id: ThemeChoice; key: string }[] = [
  { id: 'system', key: 'settings.themeSystem' },
  { id: 'light', key: 'settings.themeLight' },
  { id: 'dark', key: 'settings.themeDark' },
];

/** The settings dialog's general tab: how the program looks on this device and account. */
export function GeneralTab() {
  const row = useVunt((s) => s.settings[SETTINGS_ID]);
  const settings = mergeSettings(row);
  const update = store.getState().updateSettings;
  return (
    <div class="general-tab">
      <SetGroup title={t('settings.appearance')}>
        <SetRow
          label={t('settings.theme')}
          control={
            <div class="general-tab__segments" role="radiogroup" aria-label={t('settings.theme')}>
              {THEMES.map((theme) => (
                <button
                  type="button"
                  role="radio"
                  aria-checked={settings.theme === theme.id}
                  class={`general-tab__segment${settings.theme === theme.id ? ' general-tab__segment--active' : ''}`}
                  onClick={() => update({ theme: theme.id })}
                >
                  {t(theme.key)}
                </button>
              ))}
            </div>
          }
        />
        <SetRow
          label={t('settings.accent')}
          control={
            <div class="general-tab__swatches" role="radiogroup" aria-label={t('settings.accent')}>
              {Object.entries(ACCENTS).map(([id, colour]) => (
                <button
                  type="button"
                  role="radio"
                  aria-checked={settings.accent === id}
                  aria-label={t(`colours.${id}`)}
                  title={t(`colours.${id}`)}
                  class={`general-tab__swatch${settings.accent === id ? ' general-tab__swatch--active' : ''}`}
                  style={{ background: colour.light }}
                  onClick={() => update({ accent: id })}
                />
              ))}
            </div>
          }
        />
      </SetGroup>
    </div>
  );
}
