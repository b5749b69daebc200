import { t } from '../core/i18n';
import { APP_VERSION } from '../core/version';
import { checkForUpdate, installUpdate, type UpdaterState } from '../services/updater';
import { RefreshIcon } from './icons';
import { SetGroup } from './set-group';
import { SetRow } from './set-row';
import { useUpdater } from './use-updater';

function hint(state: UpdaterState): string | undefined {
  switch (state.status) {
    case 'idle':
      return undefined;
    case 'checking':
      return t('updater.checking');
    case 'upToDate':
      return t('updater.upToDate');
    case 'available':
    case 'downloading':
      return t('updater.lumivaneIsAvailable', { version: state.version ?? '' });
    case 'failed':
      return t('updater.couldNotCheck', { message: state.error ?? '' });
    case 'managed':
      return t(state.store ? 'updater.microsoftStore' : 'updater.managedInstall');
  }
}

function control(state: UpdaterState) {
  switch (state.status) {
    case 'available':
    case 'downloading': {
      const busy = state.status === 'downloading';
      return (
        <button type="button" class="updates-tab__button updates-tab__button--primary" disabled={busy} onClick={() => void installUpdate()}>
          {t(busy ? 'updater.downloadingUpdate' : 'updater.updateAndRestart')}
        </button>
      );
    }
    case 'managed':
      return undefined;
    default: {
      const busy = state.status === 'checking';
      return (
        <button type="button" class="updates-tab__button" disabled={busy} onClick={() => void checkForUpdate(true)}>
          <span class={busy ? 'updates-tab__icon spin' : 'updates-tab__icon'}>
            <RefreshIcon size={14} />
          </span>{' '}
          {t('updater.checkForUpdates')}
        </button>
      );
    }
  }
}

/** The "Updates" tab of the settings dialog: the installed version, the state, a check or the install. */
export function UpdatesTab() {
  const state = useUpdater((s) => s);
  return (
    <div class="updates-tab">
      <SetGroup note={state.status === 'managed' ? undefined : t('updater.automaticNote')}>
        <SetRow label={t('updater.youreOn', { version: state.installed ?? APP_VERSION })} hint={hint(state)} control={control(state)} />
      </SetGroup>
    </div>
  );
}
