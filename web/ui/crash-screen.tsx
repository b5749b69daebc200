import { useState } from 'preact/hooks';
import { todayStr } from '../core/dates';
import { t } from '../core/i18n';
import { CHANGE_KINDS } from '../core/model';
import type { VuntState } from '../core/store/vunt-store';
import { saveTextFile } from '../services/files';

/** The local data as JSON text: every row of every kind, as the store holds it. */
export function localDataJson(state: VuntState, now: number = Date.now()): string {
  const rows: Record<string, unknown[]> = {};
  for (const kind of CHANGE_KINDS) rows[kind] = Object.values(state[kind]);
  return JSON.stringify({ app: 'Lumivane', exportedAt: new Date(now).toISOString(), ...rows }, null, 2);
}

interface CrashScreenProps {
  getState: () => VuntState;
  onReload?: () => void;
}

/** Shown in place of the interface after an error while drawing it. */
export function CrashScreen({ getState, onReload = () => location.reload() }: CrashScreenProps) {
  // Texts fall back to English inside `t`; the literal is the last resort when even that is missing.
  const text = (key: string, fallback: string) => t(key) || fallback;
  const [failed, setFailed] = useState(false);
  const download = async () => {
    setFailed(false);
    try {
      await saveTextFile(`lumivane-${todayStr()}.json`, localDataJson(getState()), 'application/json');
    } catch (error) {
      console.error('crash screen: download', error);
      setFailed(true);
    }
  };
  return (
    <div class="crash-screen" role="alert">
      <h1 class="crash-screen__title">{text('crash.title', 'Something went wrong')}</h1>
      <p class="crash-screen__body">{t('crash.body')}</p>
      <div class="crash-screen__actions">
        <button type="button" class="crash-screen__button crash-screen__button--primary" onClick={onReload}>
          {text('crash.reload', 'Reload')}
        </button>
        <button type="button" class="crash-screen__button" onClick={download}>
          {text('crash.download', 'Download my data')}
        </button>
      </div>
      {failed && (
        <p class="crash-screen__error">{text('review.exportFailed', 'The export could not be made. Try again.')}</p>
      )}
    </div>
  );
}
