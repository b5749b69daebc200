import { t } from '../core/i18n';
import { XIcon } from './icons';
import { useUi } from './use-ui';

/** The one toast of the main window, with its action and, when sticky, a close button. */
export function Toast() {
  const toast = useUi((s) => s.toast);
  const dismiss = useUi((s) => s.dismissToast);
  if (!toast) return null;
  const action = toast.action;
  return (
    <div class="toast" role="status" aria-live="polite" key={toast.id}>
      <span class="toast__text">{toast.text}</span>
      {action && (
        <button
          type="button"
          class="toast__action"
          onClick={() => {
            try {
              action.run();
            } finally {
              dismiss();
            }
          }}
        >
          {action.label}
        </button>
      )}
      {toast.sticky && (
        <button type="button" class="toast__close" aria-label={t('common.dismiss')} title={t('common.dismiss')} onClick={dismiss}>
          <XIcon size={14} />
        </button>
      )}
    </div>
  );
}
