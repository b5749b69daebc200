import { describe, expect, it } from 'vitest';
import { emptyCalendarState, type CalendarEvent, type CalendarState } from '../calendar/events';
import { byId, habitRow as habit, ROW as base, taskRow as task } from '../../test/rows';
import type { HabitLog } from '../model';
import { menuBarFeedOf, type MenuBarRows, type MenuBarRow } from './feed';

const at = (iso: string) => new Date(iso).getTime();
// Tuesday 10 June 2025.
const day = (time: string) => at(`2025-06-10T${time}`);
const log = (habitId: string, date: string, count: number): HabitLog => ({ ...base, id: `${habitId}-${date}`, habitId, date, count });
const ev = (title: string, start: number, end: number, fields: Partial<CalendarEvent> = {}): CalendarEvent => ({ title, start, end, allDay: false, sourceId: 'work', ...fields });

function build(fields: Partial<MenuBarRows>, now: number, calendar: Partial<CalendarState> = {}) {
  const rows: MenuBarRows = { tasks: {}, lists: {}, habits: {}, habitLogs: {}, settings: {}, ...fields };
  return menuBarFeedOf(
    { rows, calendar: { ...emptyCalendarState(), ...calendar }, theme: { mode: 'dark', vars: { '--accent': '#123456' } }, locale: 'en', lang: 'en' },
    now,
  );
}
const rowsOf = (r: ReturnType<typeof build>) => Object.fromEntries(r.feed.sections.map((s) => [s.key, s.rows.map((x) => [x.id, x.label, x.tone])]));

describe('menuBarFeedOf', () => {
  it('puts overdue tasks first, then the day by minute, then the habits still due', () => {
    const result = build(
      {
        tasks: byId(
          task('late', '2025-06-09', null, { priority: 3 }), task('older', '2025-06-02', '10:00'),
          task('nine', '2025-06-10', '09:00', { recurrence: { freq: 'daily', interval: 1 } }), task('four', '2025-06-10', '16:00'),
          task('plain', '2025-06-10', null, { priority: 1 }), task('done', '2025-06-10', null, { status: 'done', completedAt: day('08:00') }),
          task('next', '2025-06-11'),
        ),
        habits: byId(habit('water', { goal: 3, icon: '💧', color: '#0ea5e9' }), habit('walk'), habit('gym', { weekdays: [4] }), habit('read', { goal: 2 })),
        habitLogs: byId(log('water', '2025-06-10', 1), log('read', '2025-06-10', 2), log('walk', '2025-06-09', 1)),
      },
      day('15:00'),
      { events: [ev('Review', day('16:00'), day('17:00')), ev('Holiday', at('2025-06-10T00:00'), at('2025-06-11T00:00'), { allDay: true, sourceId: 'home' })], feeds: [{ id: 'home', color: '#22c55e' }] },
    );
    expect(rowsOf(result)).toEqual({
      overdue: [['older', 'Mon, Jun 2', 'danger'], ['late', 'Yesterday', 'danger']],
      today: [
        ['2025-06-10|allday|holiday|2025-06-10', 'Today', 'muted'],
        ['plain', 'Today', 'muted'],
        ['nine', '9:00 AM', 'danger'],
        ['four', '4:00 PM', 'muted'],
        [`${day('16:00')}|${day('17:00')}|review|2025-06-10`, '4:00 PM', 'muted'],
      ],
      habits: [['water', '1/3', 'muted'], ['walk', null, 'muted']],
    });
    const find = (id: string) => result.feed.sections.flatMap((s) => s.rows).find((r) => r.id === id)!;
    expect(find('late')).toEqual({ kind: 'task', id: 'late', title: 'late', label: 'Yesterday', tone: 'danger', color: '#ef4444', repeat: false, due: '2025-06-09' });
    expect(find('nine').repeat).toBe(true);
    expect(find('plain').color).toBe('#3b82f6');
    expect(find('four').color).toBeNull();
    expect(find('water')).toEqual({ kind: 'habit', id: 'water', title: 'water', label: '1/3', tone: 'muted', color: '#0ea5e9', icon: '💧' });
    expect(find('walk')).not.toHaveProperty('icon');
    const holiday = result.feed.sections[1].rows[0];
    expect(holiday).toEqual({ kind: 'event', id: holiday.id, title: 'Holiday', label: 'Today', tone: 'muted', color: '#22c55e' });
    expect(result.left).toBe(9);
    expect(result.feed).toMatchObject({
      title: 'Today',
      date: 'Tuesday, Jun 10',
      strings: { add: 'Add a task for today', openApp: 'Open Lumivane', markDone: 'Mark as done' },
      theme: { mode: 'dark', vars: { '--accent': '#123456' } },
      lang: 'en',
    });
  });

  it.each([
    ['08:59', 'muted'],
    ['09:00', 'muted'],
    ['09:01', 'danger'],
  ])('a task due at 09:00 is %s → %s', (time, tone) => {
    const result = build({ tasks: byId(task('t', '2025-06-10', '09:00')) }, day(time));
    expect(result.feed.sections[0].rows[0].tone).toBe(tone);
  });

  it.each<[string, Partial<CalendarState>, number]>([
    ['an event that has ended', { events: [ev('Gone', day('13:00'), day('14:59'))] }, 0],
    ['an event ending this minute', { events: [ev('Ends', day('14:00'), day('15:00'))] }, 0],
    ['an event still running', { events: [ev('On', day('14:00'), day('15:30'))] }, 1],
    ['an event tomorrow', { events: [ev('Later', at('2025-06-11T09:00'), at('2025-06-11T10:00'))] }, 0],
    ['events while switched off in lists', { events: [ev('On', day('14:00'), day('15:30'))], showInLists: false }, 0],
    ['a dismissed event', { events: [ev('On', day('14:00'), day('15:30'))], dismissed: [`${day('14:00')}|${day('15:30')}|on`] }, 0],
  ])('counts %s: %d', (_, calendar, left) => {
    expect(build({}, day('15:00'), calendar).left).toBe(left);
  });

  it('cuts titles at 120 and habit names at 80 characters', () => {
    const result = build({ tasks: byId(task('t', '2025-06-10', null, { title: 'a'.repeat(200) })), habits: byId(habit('h', { name: 'b'.repeat(100) })) }, day('12:00'));
    const [t, h] = result.feed.sections.map((s) => s.rows[0].title);
    expect([t.length, t.at(-1), h.length, h.at(-1)]).toEqual([120, '…', 80, '…']);
  });

  it('leaves empty sections out and gives the cheer line', () => {
    const nothing = build({ tasks: byId(task('d', '2025-06-10', null, { status: 'done', completedAt: day('09:00') })) }, day('12:00'));
    expect(nothing.feed.sections).toEqual([]);
    expect(nothing.left).toBe(0);
    expect(nothing.feed.empty).toBe("Everything's done. Enjoy the rest of your day.");
    const habitsOnly = build({ habits: byId(habit('h')) }, day('12:00'));
    expect(habitsOnly.feed.sections.map((s) => [s.key, s.title])).toEqual([['habits', 'Habits']]);
  });

  it('reads only the habit logs of the last nine days, and none that are deleted', () => {
    const logs = byId({ ...log('h', '2025-06-10', 2), deleted: true }, log('h', '2025-06-01', 5));
    const result = build({ habits: byId(habit('h', { goal: 2 })), habitLogs: logs }, day('12:00'));
    expect((result.feed.sections[0].rows[0] as MenuBarRow).label).toBe('0/2');
  });
});
