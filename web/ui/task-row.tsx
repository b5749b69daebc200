import { t } from '../core/i18n';
import { formatDateLong } from '../core/format';
import { PRIORITY_COLOR, type Task } from '../core/model';
import { CheckIcon, RepeatIcon } from './icons';

interface TaskRowProps {
  task: Task;
  selected: boolean;
  /** Shows the due date, for rows outside today's own section. */
  showDate?: boolean;
  onToggle(task: Task): void;
  onSelect(task: Task): void;
}

/** One task in a list: its check box, title and the little facts beside it. */
export function TaskRow({ task, selected, showDate, onToggle, onSelect }: TaskRowProps) {
  const done = task.status === 'done';
  const colour = PRIORITY_COLOR[task.priority];
  const classes = ['task-row', selected && 'task-row--selected', done && 'task-row--done'].filter(Boolean).join(' ');
  return (
    <li class={classes}>
      <button
        type="button"
        class={`check task-row__check${done ? ' check--on' : ''}`}
        style={colour ? { '--check-color': colour } : undefined}
        aria-pressed={done}
        aria-label={done ? t('tasks.markAsOpen') : t('common.markAsDone')}
        onClick={() => onToggle(task)}
      >
        <CheckIcon size={11} strokeWidth={3} />
      </button>
      <button type="button" class="task-row__title" onClick={() => onSelect(task)}>
        {task.title}
      </button>
      {task.recurrence && (
        <span class="task-row__icon">
          <RepeatIcon size={12} />
        </span>
      )}
      {(showDate && task.due?.date) || task.due?.time ? (
        <span class={`task-row__when${showDate ? ' task-row__when--late' : ''}`}>
          {[showDate && task.due?.date ? formatDateLong(task.due.date) : '', task.due?.time ?? ''].filter(Boolean).join(' · ')}
        </span>
      ) : null}
    </li>
  );
}
