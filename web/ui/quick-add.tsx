import { useState } from 'preact/hooks';
import { todayStr } from '../core/dates';
import { t } from '../core/i18n';
import { store } from '../services/store';
import { PlusIcon } from './icons';

/** The field at the top of the Today list that adds a task due today. */
export function QuickAdd() {
  const [text, setText] = useState('');
  const submit = (e: Event) => {
    e.preventDefault();
    const title = text.trim();
    if (!title) return;
    const task = store.getState().addTask({ title, due: { date: todayStr(), time: null } });
    if (task) setText('');
  };
  return (
    <form class="quick-add" onSubmit={submit}>
      <PlusIcon size={16} />
      <input
        class="quick-add__input"
        type="text"
        value={text}
        placeholder={t('quickAdd.placeholder')}
        aria-label={t('quickAdd.placeholder')}
        onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
      />
    </form>
  );
}
