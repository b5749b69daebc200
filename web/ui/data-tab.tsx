import { t } from '../core/i18n';
import { msImportStore, type MsImportStatus } from '../services/microsoft-import';
import { SetGroup } from './set-group';
import { SetRow } from './set-row';
import { useSimpleStore } from './use-simple-store';

function statusText(status: MsImportStatus): string {
  switch (status.status) {
    case 'idle':
      return t('import.msIdle');
    case 'reading':
      return t('import.msReading', { count: status.count });
    case 'ready':
      return t('import.msReady', { count: status.result.taskCount });
    case 'error':
      return t(status.key, status.params);
  }
}

/** The settings dialog's data tab: where an import from Microsoft To Do stands. */
export function DataTab() {
  const status = useSimpleStore(msImportStore);
  return (
    <div class="data-tab">
      <SetGroup title={t('settings.import')}>
        <SetRow
          label={t('import.msTitle')}
          hint={
            <span class={`data-tab__status data-tab__status--${status.status}`} role="status">
              {statusText(status)}
            </span>
          }
        />
      </SetGroup>
    </div>
  );
}
