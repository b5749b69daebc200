import { useEffect, useState } from 'preact/hooks';
import { formatDateLong } from '../core/format';
import { t } from '../core/i18n';
import { PRIORITY_COLOR, type Priority } from '../core/model';
import { ownRow } from '../core/store/tables';
import { store } from '../services/store';
import { AttachmentRow } from './attachment-row';
import { TrashIcon, XIcon } from './icons';
import { RadioGroup } from './radio-group';
import { useUi } from './use-ui';
import { useVunt } from './use-vunt';

const PRIORITIES: { value: Priority; key: string }[] = [
  { value: 0, key: 'priority.none' },
  { value: 1, key: 'priority.low' },
  { value: 2, key: 'priority.medium' },
  { value: 3, key: 'priority.high' },
];

/** The selected task's details beside the list: title, due date, priority and notes. */
export function TaskDetail() {
  const id = useUi((s) => s.selectedTaskId);
  const selectTask = useUi((s) => s.selectTask);
  const task = useVunt((s) => ownRow(s.tasks, id));
  const [title, setTitle] = useState(task?.title ?? '');
  const [notes, setNotes] = useState(task?.notes ?? '');

  useEffect(() => {
    setTitle(task?.title ?? '');
    setNotes(task?.notes ?? '');
  }, [task?.id]);

  if (!task || task.deleted) return null;
  const actions = store.getState();
  const saveTitle = () => {
    if (title.trim() && title.trim() !== task.title) actions.updateTask(task.id, { title });
    else setTitle(task.title);
  };
  const saveNotes = () => {
    if (notes !== task.notes) actions.updateTask(task.id, { notes });
  };

  return (
    <aside class="task-detail" aria-label={task.title}>
      <header class="task-detail__bar">
        <span class="task-detail__due">
          {task.due?.date ? `${t('task.due')}: ${formatDateLong(task.due.date)}${task.due.time ? ` · ${task.due.time}` : ''}` : ''}
        </span>
        <button
          type="button"
          class="task-detail__button"
          aria-label={t('common.delete')}
          title={t('common.delete')}
          onClick={() => {
            actions.deleteTask(task.id);
            selectTask(null);
          }}
        >
          <TrashIcon size={16} />
        </button>
        <button type="button" class="task-detail__button" aria-label={t('common.close')} title={t('common.close')} onClick={() => selectTask(null)}>
          <XIcon size={16} />
        </button>
      </header>
      <input
        class="task-detail__title"
        value={title}
        onInput={(e) => setTitle((e.currentTarget as HTMLInputElement).value)}
        onBlur={saveTitle}
        onKeyDown={(e) => e.key === 'Enter' && (e.currentTarget as HTMLInputElement).blur()}
      />
      <div class="task-detail__field">
        <span class="task-detail__label">{t('task.priority')}</span>
        <RadioGroup
          label={t('task.priority')}
          class="task-detail__priorities"
          optionClass="task-detail__priority"
          value={task.priority}
          options={PRIORITIES.map((p) => ({
            value: p.value,
            label: t(p.key),
            style: PRIORITY_COLOR[p.value] ? { '--priority-color': PRIORITY_COLOR[p.value] } : undefined,
          }))}
          onChange={(priority) => actions.updateTask(task.id, { priority })}
        />
      </div>
      <label class="task-detail__field task-detail__field--notes">
        <span class="task-detail__label">{t('task.notes')}</span>
        <textarea
          class="task-detail__notes"
          value={notes}
          placeholder={t('task.notesPlaceholder')}
          onInput={(e) => setNotes((e.currentTarget as HTMLTextAreaElement).value)}
          onBlur={saveNotes}
        />
      </label>
      {task.attachments.length > 0 && (
        <div class="task-detail__field">
          <span class="task-detail__label">{t('attachments.title')}</span>
          <ul class="task-detail__attachments">
            {task.attachments.map((a) => (
              <AttachmentRow key={a.id} attachment={a} />
            ))}
          </ul>
        </div>
      )}
    </aside>
  );
}
