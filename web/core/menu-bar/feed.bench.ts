import { bench, describe } from 'vitest';
import { emptyCalendarState, type CalendarEvent } from '../calendar/events';
import { addDays, todayStr } from '../dates';
import type { Habit, HabitLog, Task } from '../model';
import { parseQuickAdd } from '../parse/quick-add';
import { menuBarFeedOf, type MenuBarRows } from './feed';

// A heavy account: the feed is rebuilt after every change and once a minute.
const NOW = Date.now();
const TODAY = todayStr(NOW);
const base = { createdAt: 1, updatedAt: 1, deleted: false };

const tasks: Record<string, Task> = {};
for (let i = 0; i < 5_000; i++) {
  const id = `task${String(i).padStart(8, '0')}`;
  tasks[id] = {
    ...base, id, title: `Task number ${i} with a title of a usual length`, notes: '', status: i % 3 === 0 ? 'done' : 'open', listId: null,
    sectionId: null, due: i % 2 ? { date: addDays(TODAY, (i % 40) - 20), time: i % 5 ? null : '09:30' } : null, deadline: null,
    recurrence: null, priority: (i % 4) as Task['priority'], tags: [], subtasks: [], attachments: [], durationMinutes: null,
    sortOrder: i, completedAt: i % 3 === 0 ? NOW - i * 60_000 : null, repeatOf: null, shareId: null,
  };
}
const habits: Record<string, Habit> = {};
const habitLogs: Record<string, HabitLog> = {};
for (let h = 0; h < 40; h++) {
  const id = `habit${String(h).padStart(7, '0')}`;
  habits[id] = { ...base, id, name: `Habit ${h}`, icon: '', goal: 1 + (h % 3), sortOrder: h, archived: false };
  for (let d = 0; d < 365; d++) {
    const logId = `${id}-${d}`;
    habitLogs[logId] = { ...base, id: logId, habitId: id, date: addDays(TODAY, -d), count: d % 3 };
  }
}
const events: CalendarEvent[] = Array.from({ length: 300 }, (_, i) => ({
  title: `Event ${i}`, start: NOW + (i - 150) * 3_600_000, end: NOW + (i - 149) * 3_600_000, allDay: i % 10 === 0, sourceId: 'feed',
}));
const rows: MenuBarRows = { tasks, lists: {}, habits, habitLogs, settings: {} };

describe('menu-bar feed', () => {
  bench('build the feed of 5,000 tasks, 40 habits with a year of logs and 300 events', () => {
    menuBarFeedOf({ rows, calendar: { ...emptyCalendarState(), events }, theme: { mode: 'light', vars: {} }, locale: 'en', lang: 'en' }, NOW);
  });
});

describe('quick add', () => {
  bench('read a line with a list, tags, priority, duration and a date', () => {
    parseQuickAdd('Plan the trip ~Travel #family !! next friday at 10am for 2h', NOW, 'en');
  });
  bench('read a German line', () => {
    parseQuickAdd('Mama morgen um 15 Uhr anrufen #familie', NOW, 'de');
  });
});
