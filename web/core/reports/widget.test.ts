import { afterEach, describe, expect, it } from 'vitest';
import { ENGLISH_CATALOGUE, loadCatalogue } from '../catalogues';
import { setLocale } from '../i18n';
import { byId, habitRow as habit, ROW as base, taskRow as task } from '../../test/rows';
import type { HabitLog } from '../model';
import {
  cutText,
  dayHash,
  DEFAULT_WIDGET_THEME,
  todayClearLine,
  widgetAgendaOn,
  widgetFeed,
  type WidgetEventInput,
  type WidgetSource,
} from './widget';

afterEach(() => setLocale('en', ENGLISH_CATALOGUE));

const at = (iso: string) => new Date(iso).getTime();
// Tuesday 10 June 2025, 15:00 local time.
const NOW = at('2025-06-10T15:00');
const event = (key: string, start: string, end: string, allDay = false, color: string | null = null): WidgetEventInput => ({
  key, title: key, start: at(start), end: at(end), allDay, color,
});

function source(fields: Partial<WidgetSource>): WidgetSource {
  return { tasks: {}, lists: {}, habits: {}, habitLogs: {}, settings: null, events: [], ...fields };
}
const feed = (fields: Partial<WidgetSource>, now = NOW) => widgetFeed(source(fields), now, { language: 'en', theme: DEFAULT_WIDGET_THEME });
const agendaIds = (fields: Partial<WidgetSource>, day = '2025-06-10', now = NOW) =>
  widgetAgendaOn(feed(fields, now), day, now).map((i) => (i.kind === 'task' ? i.task.id : `event:${i.event.key}`));

describe('widgetAgendaOn', () => {
  it.each<[string, Partial<WidgetSource>, string[]]>([
    ['overdue by date first, then untimed by sort order, then timed by minute', {
      tasks: byId(
        task('late2', '2025-06-09', null, { sortOrder: 1 }), task('late1', '2025-06-08', '18:00', { sortOrder: 5 }),
        task('later', '2025-06-10', '16:00'), task('early', '2025-06-10', '09:00'),
        task('b', '2025-06-10', null, { sortOrder: 200 }), task('a', '2025-06-10', null, { sortOrder: 100 }),
      ),
    }, ['late1', 'late2', 'a', 'b', 'early', 'later']],
    ['all-day events after overdue tasks, a task before an event at its minute', {
      tasks: byId(task('late', '2025-06-01'), task('call', '2025-06-10', '16:00'), task('plain', '2025-06-10')),
      events: [event('meet', '2025-06-10T16:00', '2025-06-10T17:00'), event('holiday', '2025-06-10T00:00', '2025-06-11T00:00', true)],
    }, ['late', 'event:holiday|2025-06-10', 'plain', 'call', 'event:meet|2025-06-10']],
    ['events by start at the same minute', {
      events: [event('two', '2025-06-10T16:00', '2025-06-10T18:00'), event('one', '2025-06-10T16:00', '2025-06-10T17:00')],
    }, ['event:two|2025-06-10', 'event:one|2025-06-10']],
    ['no event that is over, an all-day event all day', {
      events: [event('done', '2025-06-10T13:00', '2025-06-10T15:00'), event('now', '2025-06-10T14:00', '2025-06-10T15:01'), event('day', '2025-06-10T00:00', '2025-06-11T00:00', true)],
    }, ['event:day|2025-06-10', 'event:now|2025-06-10']],
    ['an event from yesterday still running sorts at the start of the day', {
      tasks: byId(task('early', '2025-06-10', '00:30')),
      events: [event('night', '2025-06-09T22:00', '2025-06-10T16:00')],
    }, ['event:night|2025-06-10', 'early']],
    ['nothing later in the week, done, deleted or undated', {
      tasks: byId(task('next', '2025-06-12'), task('done', '2025-06-10', null, { status: 'done' }), task('gone', '2025-06-10', null, { deleted: true }), task('undated', null)),
      events: [event('thu', '2025-06-12T09:00', '2025-06-12T10:00')],
    }, []],
  ])('%s', (_, fields, expected) => {
    expect(agendaIds(fields)).toEqual(expected);
  });

  it('on a later day shows what comes due up to it, then that day', () => {
    const fields = { tasks: byId(task('wed', '2025-06-11'), task('thu', '2025-06-12', '09:00'), task('late', '2025-06-01')), events: [event('thu', '2025-06-12T08:00', '2025-06-12T10:00')] };
    expect(agendaIds(fields, '2025-06-12')).toEqual(['late', 'wed', 'event:thu|2025-06-12', 'thu']);
  });
});

describe('widgetFeed', () => {
  it('gives each task its labels and cuts long titles', () => {
    const f = feed({ tasks: byId(task('t1', '2025-06-09', '08:05', { title: 'x'.repeat(130), priority: 3 }), task('t2', '2025-06-10', null, { title: 'Short' }), task('t3', '2025-06-13')) });
    expect(f.tasks.map((x) => [x.id, x.title.length, x.dueLabel, x.timeLabel, x.priority, x.day])).toEqual([
      ['t1', 120, 'Yesterday', '8:05 AM', 3, '2025-06-09'],
      ['t2', 5, 'Today', null, 0, '2025-06-10'],
      ['t3', 2, 'Fri, Jun 13', null, 0, '2025-06-13'],
    ]);
    expect(f.tasks[0].title.endsWith('x…')).toBe(true);
    expect(f.strings).toEqual({ today: 'Today', overdue: 'Overdue', habits: 'Habits' });
  });

  it('leaves out tasks of a deleted list', () => {
    const f = feed({ tasks: byId(task('t', '2025-06-10', null, { listId: 'l0000001' })), lists: { l0000001: { ...base, id: 'l0000001', name: 'x', color: '', sortOrder: 0, shareId: null, deleted: true } } });
    expect(f.tasks).toEqual([]);
  });

  it("gives habits today's count, the goal and the week's due days", () => {
    const log = (id: string, habitId: string, date: string, count: number, deleted = false): HabitLog => ({ ...base, id, habitId, date, count, deleted });
    const f = feed({
      habits: byId(
        habit('water', { goal: 3, icon: '💧', color: '#0ea5e9', sortOrder: 2 }),
        habit('gym', { weekdays: [1, 4], sortOrder: 1, name: 'g'.repeat(90) }),
        habit('old', { archived: true }),
        habit('gone', { deleted: true }),
        habit('zero', { goal: 0, sortOrder: 3 }),
      ),
      habitLogs: byId(log('l1', 'water', '2025-06-10', 2), log('l2', 'water', '2025-06-09', 3), log('l3', 'gym', '2025-06-10', 1, true)),
    });
    expect(f.habits.map((h) => [h.id, h.name.length, h.icon, h.color, h.goal, h.countToday, h.days])).toEqual([
      ['gym', 80, '', null, 1, 0, ['2025-06-12', '2025-06-16']],
      ['water', 5, '💧', '#0ea5e9', 3, 2, ['2025-06-10', '2025-06-11', '2025-06-12', '2025-06-13', '2025-06-14', '2025-06-15', '2025-06-16']],
      ['zero', 4, '', null, 1, 0, expect.any(Array)],
    ]);
  });

  it('keys events by day, with a time label for timed ones and a colour only when given', () => {
    const f = feed({ events: [event('k', '2025-06-10T23:00', '2025-06-11T01:00', false, '#f00'), event('a', '2025-06-10T00:00', '2025-06-11T00:00', true)] });
    expect(f.events.map((e) => [e.key, e.timeLabel, e.color])).toEqual([
      ['k|2025-06-10', '11:00 PM', '#f00'],
      ['k|2025-06-11', '12:00 AM', '#f00'],
      ['a|2025-06-10', null, undefined],
    ]);
  });

  it('writes labels in the language given', async () => {
    setLocale('de', await loadCatalogue('de'));
    const f = widgetFeed(source({ tasks: byId(task('t', '2025-06-11', '14:30')) }), NOW, { language: 'de', theme: DEFAULT_WIDGET_THEME });
    expect([f.tasks[0].dueLabel, f.tasks[0].timeLabel, f.strings.today]).toEqual(['Morgen', '14:30', 'Heute']);
  });
});

describe('cutText', () => {
  it.each([
    ['short', 5, 'short'],
    ['exactly', 7, 'exactly'],
    ['one more', 7, 'one mo…'],
    ['two  spaces', 6, 'two…'],
    ['😀😀😀', 2, '😀…'],
  ])('%j at %d → %j', (text, max, expected) => {
    expect(cutText(text, max)).toBe(expected);
  });
});

describe('todayClearLine', () => {
  it.each([
    ['2025-06-10', 274311034],
    ['', 0],
    ['a'.repeat(40), 1042809472],
  ])('hashes %j to %d, unsigned', (text, hash) => {
    expect(dayHash(text)).toBe(hash);
  });

  it.each([
    [0, '2025-06-10', 'A clear day. Add something, or enjoy the calm.'],
    [0, '2025-06-11', 'Your day is free.'],
    [0, '2025-06-12', 'Nothing left for today.'],
    [2, '2025-06-10', "Everything's done. Enjoy the rest of your day."],
    [1, '2025-06-12', 'All clear. Nice work today.'],
  ])('with %d done on %s: %s', (done, date, line) => {
    expect(todayClearLine(done, date)).toBe(line);
  });
});
