import { useState } from 'preact/hooks';
import { t } from '../core/i18n';
import { mergeSettings, SETTINGS_ID, type ThemeChoice } from '../core/model';
import { ACCENTS } from '../core/theme';
import { hostPlatform, isDesktopHost } from '../services/host/bridge';
import { menuBarOn, setMenuBarOn } from '../services/menu-bar';
import { store } from '../services/store';
import { AppIconPicker } from './app-icon-picker';
import { RadioGroup, type RadioGroupProps } from './radio-group';
import { SetGroup } from './set-group';
import { SetRow } from './set-row';
import { Switch } from './switch';
import { useVunt } from './use-vunt';

const THEMES: { id: ThemeChoice; key: string }[] = [
  { id: 'system', key: 'settings.themeSystem' },
  { id: 'light', key: 'settings.themeLight' },
  { id: 'dark', key: 'settings.themeDark' },
];

/** A setting chosen from a row of buttons; the row and the group carry one label. */
function ChoiceRow<V>(props: RadioGroupProps<V>) {
  return <SetRow label={props.label} control={<RadioGroup {...props} />} />;
}

/** The settings dialog's general tab: how the program looks on this device and account. */
export function GeneralTab() {
  const row = useVunt((s) => s.settings[SETTINGS_ID]);
  const settings = mergeSettings(row);
  const update = store.getState().updateSettings;
  return (
    <div class="general-tab">
      <SetGroup title={t('settings.appearance')}>
        <ChoiceRow
          label={t('settings.theme')}
          class="general-tab__segments"
          optionClass="general-tab__segment"
          value={settings.theme}
          options={THEMES.map((theme) => ({ value: theme.id, label: t(theme.key) }))}
          onChange={(theme) => update({ theme })}
        />
        <ChoiceRow
          label={t('settings.accent')}
          class="general-tab__swatches"
          optionClass="general-tab__swatch"
          value={settings.accent}
          options={Object.entries(ACCENTS).map(([id, colour]) => ({
            value: id,
            label: t(`colours.${id}`),
            silent: true,
            style: { background: colour.light },
          }))}
          onChange={(accent) => update({ accent })}
        />
      </SetGroup>
      <SetGroup title={t('settings.appIcon')} note={t('settings.appIconNote')}>
        <div class="general-tab__icons">
          <AppIconPicker />
        </div>
      </SetGroup>
      <SetGroup>
        <SetRow
          label={t('settings.completionSound')}
          control={<Switch label={t('settings.completionSound')} checked={settings.completionSound} onChange={(on) => update({ completionSound: on })} />}
        />
        {isDesktopHost() && <MenuBarRow />}
      </SetGroup>
    </div>
  );
}

const MENU_BAR_HINTS = { mac: 'menuBar.hintMac', windows: 'menuBar.hintWindows', linux: 'menuBar.hintLinux' } as const;

/** The switch that keeps the program in the notification area; a choice of this device, not of the account. */
function MenuBarRow() {
  const [on, setOn] = useState(menuBarOn);
  const platform = hostPlatform();
  const label = t(platform === 'mac' ? 'menuBar.settingMac' : 'menuBar.settingTray');
  return (
    <SetRow
      label={label}
      hint={t(MENU_BAR_HINTS[platform])}
      control={
        <Switch
          label={label}
          checked={on}
          onChange={(next) => {
            setOn(next);
            setMenuBarOn(next);
          }}
        />
      }
    />
  );
}
