import { APP_ICONS } from '../core/app-icons';
import { t } from '../core/i18n';
import { resolutionsFinished } from '../core/planning/resolutions';
import { levelOf } from '../core/reports/levels';
import { appIconUrl, canChooseAppIcon, setAppIcon } from '../services/app-icon';
import { authStore } from '../services/auth';
import { useSimpleStore } from './use-simple-store';
import { useUi } from './use-ui';
import { useVuntAll } from './use-vunt';

/** Every app icon by its small image; those not earned yet are shown but cannot be picked. */
export function AppIconPicker() {
  const current = useUi((s) => s.appIcon);
  // Read so that the picker is drawn again when what the conditions test changes.
  useSimpleStore(authStore);
  useVuntAll(levelOf);
  useVuntAll(resolutionsFinished);
  return (
    <div class="app-icon-picker" role="radiogroup" aria-label={t('settings.appIcon')}>
      {APP_ICONS.map((icon) => {
        const allowed = canChooseAppIcon(icon.id);
        const checked = icon.id === current;
        const label = allowed ? icon.name : `${icon.name} · ${t('appIcons.locked')}`;
        return (
          <button
            key={icon.id}
            type="button"
            role="radio"
            aria-checked={checked}
            aria-label={label}
            title={label}
            data-icon={icon.id}
            disabled={!allowed}
            class={`app-icon-picker__option${checked ? ' app-icon-picker__option--active' : ''}`}
            onClick={() => setAppIcon(icon.id)}
          >
            <img class="app-icon-picker__image" src={appIconUrl(icon.id)} alt="" width={40} height={40} />
          </button>
        );
      })}
    </div>
  );
}
