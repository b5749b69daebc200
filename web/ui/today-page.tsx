import { useEffect, useMemo, useState } from 'preact/hooks';
import { todayStr } from '../core/dates';
import { formatDateLong } from '../core/format';
import { t } from '../core/i18n';
import type { Task } from '../core/model';
import { todayItems } from '../core/today';
import { todayListText } from '../core/today-export';
import { copyText } from '../services/files';
import { store } from '../services/store';
import { QuickAdd } from './quick-add';
import { TaskRow } from './task-row';
import { showToast } from '../services/ui-store';
import { useUi } from './use-ui';
import { useVunt } from './use-vunt';

/** Today's date text, which turns over at midnight while the page stays open. */
function useToday(): string {
  const [today, setToday] = useState(todayStr());
  useEffect(() => {
    const timer = setInterval(() => setToday(todayStr()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return today;
}

/** The Today list: overdue tasks, today's tasks and what was done today. */
export function TodayPage() {
  const tasks = useVunt((s) => s.tasks);
  const hydrated = useVunt((s) => s.hydrated);
  const selected = useUi((s) => s.selectedTaskId);
  const selectTask = useUi((s) => s.selectTask);
  const today = useToday();
  const items = useMemo(() => todayItems(tasks, today), [tasks, today]);
  const left = items.overdue.length + items.today.length;

  const toggle = (task: Task) => {
    const actions = store.getState();
    if (task.status === 'done') {
      actions.reopenTask(task.id);
      return;
    }
    const doneId = actions.completeTask(task.id);
    if (doneId) showToast(t('tasks.completed', { title: task.title }));
  };
  const select = (task: Task) => selectTask(selected === task.id ? null : task.id);
  const copy = async () => {
    const copied = await copyText(todayListText(items, today));
    showToast(t(copied ? 'tasks.copied' : 'tasks.copyFailed'));
  };

  const section = (key: string, title: string, list: Task[], late = false) =>
    list.length > 0 && (
      <section class="today-page__section" key={key}>
        <h2 class="today-page__heading">{title}</h2>
        <ul class="today-page__rows">
          {list.map((task) => (
            <TaskRow key={task.id} task={task} selected={task.id === selected} showDate={late} onToggle={toggle} onSelect={select} />
          ))}
        </ul>
      </section>
    );

  return (
    <div class="today-page">
      <header class="today-page__header">
        <h1 class="today-page__title">{t('common.today')}</h1>
        <span class="today-page__date">{formatDateLong(today)}</span>
        {left > 0 && <span class="today-page__count">{t('app.tasksLeft', { count: left })}</span>}
        <button type="button" class="today-page__copy" onClick={() => void copy()}>
          {t('tasks.copyAsText')}
        </button>
      </header>
      <QuickAdd />
      <div class="today-page__list">
        {hydrated && left === 0 && <p class="today-page__empty">{t('tasks.emptyToday')}</p>}
        {section('overdue', t('common.overdue'), items.overdue, true)}
        {section('today', t('common.today'), items.today)}
        {section('done', t('tasks.doneToday'), items.done)}
      </div>
    </div>
  );
}
