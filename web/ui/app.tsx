import { t } from '../core/i18n';
import { store } from '../services/store';
import { CrashBoundary } from './crash-boundary';
import { SettingsIcon, SunIcon } from './icons';
import { SettingsDialog } from './settings-dialog';
import { TaskDetail } from './task-detail';
import { Toast } from './toast';
import { TodayPage } from './today-page';
import { UpdateDot } from './update-dot';
import { useUpdater } from './use-updater';
import { useUi } from './use-ui';

/** The application root of the main window. */
export function App() {
  return (
    <CrashBoundary getState={store.getState}>
      <AppShell />
    </CrashBoundary>
  );
}

function AppShell() {
  const selected = useUi((s) => s.selectedTaskId);
  const openSettings = useUi((s) => s.openSettings);
  const setView = useUi((s) => s.setView);
  const setPage = useUi((s) => s.setPage);
  const updateAvailable = useUpdater((s) => s.status === 'available');
  const settingsTitle = updateAvailable ? t('updater.updateAvailable') : t('common.settings');
  return (
    <div class={`app${selected ? ' app--detail' : ''}`}>
      <nav class="app__rail">
        <button
          type="button"
          class="app__rail-item app__rail-item--active"
          aria-label={t('common.today')}
          title={t('common.today')}
          onClick={() => {
            setPage('list');
            setView({ kind: 'smart', id: 'today' });
          }}
        >
          <SunIcon size={18} />
        </button>
        <span class="app__rail-fill" />
        <button
          type="button"
          class="app__rail-item"
          aria-label={t('common.settings')}
          title={settingsTitle}
          onClick={() => openSettings(updateAvailable ? 'updates' : undefined)}
        >
          <SettingsIcon size={18} />
          {updateAvailable && <UpdateDot place="rail" />}
        </button>
      </nav>
      <main class="app__main">
        <TodayPage />
      </main>
      <TaskDetail />
      <Toast />
      <SettingsDialog />
    </div>
  );
}
