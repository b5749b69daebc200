import { useState } from 'preact/hooks';
import { t } from '../core/i18n';
import type { Attachment } from '../core/model';
import { AttachmentUnavailable, openPdf } from '../services/attachments';

type RowState = 'idle' | 'busy' | 'failed' | 'unavailable';

/** One attachment of a task: opens a PDF outside, offers anything else for saving. */
export function AttachmentRow({ attachment }: { attachment: Attachment }) {
  const [state, setState] = useState<RowState>('idle');
  const open = async () => {
    setState('busy');
    try {
      await openPdf(attachment);
      setState('idle');
    } catch (error) {
      if (error instanceof AttachmentUnavailable) {
        setState('unavailable');
        return;
      }
      console.error('attachment: open', error);
      setState('failed');
    }
  };
  return (
    <li class={`attachment-row${state === 'unavailable' ? ' attachment-row--unavailable' : ''}`}>
      <button
        type="button"
        class="attachment-row__open"
        disabled={state === 'busy' || state === 'unavailable'}
        onClick={() => void open()}
      >
        {attachment.name}
      </button>
      {state === 'unavailable' && <span class="attachment-row__status">{t('attachments.unavailable')}</span>}
      {state === 'failed' && (
        <span class="attachment-row__status attachment-row__status--error" role="alert">
          {t('attachments.couldNotOpen', { name: attachment.name })}
        </span>
      )}
    </li>
  );
}
