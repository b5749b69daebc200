import { todayStr } from '../core/dates';
import { t } from '../core/i18n';
import { todayItems } from '../core/today';
import { todayListHtml } from '../core/today-export';
import { exportAsPdf, saveTextFile } from '../services/files';
import { isApplePlatform, isDesktopHost } from '../services/host';
import { msImportStore, type MsImportStatus } from '../services/microsoft-import';
import { store } from '../services/store';
import { localDataJson } from './crash-screen';
import { SetGroup } from './set-group';
import { SetRow } from './set-row';
import { showToast } from '../services/ui-store';
import { useSimpleStore } from './use-simple-store';

/** The file name of the full export: the date is the UTC one, as on every device. */
export function exportFileName(now: number = Date.now()): string {
  return `lumivane-export-${new Date(now).toISOString().slice(0, 10)}.json`;
}

function reportFailure(what: string, error: unknown): void {
  console.error(`data export: ${what}`, error);
  showToast(t('review.exportFailed'));
}

/** Saves every row of the store as one JSON file. */
export async function exportAllData(): Promise<void> {
  try {
    await saveTextFile(exportFileName(), localDataJson(store.getState()), 'application/json');
  } catch (error) {
    reportFailure('JSON', error);
  }
}

/** Prints today's list, or saves it as a PDF where the host can make one. */
export async function printTodayList(): Promise<void> {
  const today = todayStr();
  const html = todayListHtml(todayItems(store.getState().tasks, today), today);
  try {
    const handed = await exportAsPdf(`lumivane-today-${today}.pdf`, `lumivane-today-${today}.html`, html);
    // Where a save dialog came first, false means cancelled (a failure has been told already);
    // elsewhere it means the print could not start.
    if (!handed && !(isDesktopHost() && isApplePlatform())) showToast(t('review.exportFailed'));
  } catch (error) {
    reportFailure('print', error);
  }
}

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

/** The settings dialog's data tab: exports, and where an import from Microsoft To Do stands. */
export function DataTab() {
  const status = useSimpleStore(msImportStore);
  return (
    <div class="data-tab">
      <SetGroup title={t('settings.export')}>
        <SetRow
          label={t('export.allData')}
          hint={t('export.allDataHint')}
          control={
            <button type="button" class="data-tab__button data-tab__button--json" onClick={() => void exportAllData()}>
              {t('export.save')}
            </button>
          }
        />
        <SetRow
          label={t('export.printToday')}
          hint={t('export.printTodayHint')}
          control={
            <button type="button" class="data-tab__button data-tab__button--print" onClick={() => void printTodayList()}>
              {t('export.print')}
            </button>
          }
        />
      </SetGroup>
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
