import { t } from '../core/i18n';

/** The red dot that says an update is available, at the end of a navigation item or on a rail button. */
export function UpdateDot({ place }: { place: 'nav' | 'rail' }) {
  return <span class={`update-dot update-dot--${place}`} role="img" aria-label={t('updater.updateAvailable')} />;
}
