import { describe, expect, it } from 'vitest';
import { dismissKey, emptyCalendarState, eventsShownInLists, sourceOfEvent, type CalendarEvent, type CalendarState } from './events';

const at = (iso: string) => new Date(iso).getTime();
const ev = (title: string, start: string, end: string, fields: Partial<CalendarEvent> = {}): CalendarEvent => ({
  title, start: at(start), end: at(end), allDay: false, sourceId: 'feed1', ...fields,
});

describe('dismissKey', () => {
  it.each<[string, CalendarEvent, string]>([
    ['a timed event', ev(' Team Sync ', '2025-06-10T09:00', '2025-06-10T09:30'), `${at('2025-06-10T09:00')}|${at('2025-06-10T09:30')}|team sync`],
    ['an all-day event, by its local date', ev('Holiday', '2025-06-10T00:00', '2025-06-11T00:00', { allDay: true }), '2025-06-10|allday|holiday'],
    ['an all-day event from another source', ev('HOLIDAY ', '2025-06-10T00:00', '2025-06-11T00:00', { allDay: true, sourceId: 'm' }), '2025-06-10|allday|holiday'],
    ['an untitled event', ev('', '2025-06-10T09:00', '2025-06-10T09:00'), `${at('2025-06-10T09:00')}|${at('2025-06-10T09:00')}|`],
  ])('%s', (_, event, key) => {
    expect(dismissKey(event)).toBe(key);
  });
});

describe('eventsShownInLists', () => {
  const sync = ev('Sync', '2025-06-10T09:00', '2025-06-10T09:30');
  const syncElsewhere = ev('sync ', '2025-06-10T09:00', '2025-06-10T09:30', { sourceId: 'mirror1' });
  const lunch = ev('Lunch', '2025-06-10T12:00', '2025-06-10T13:00');
  const state = (fields: Partial<CalendarState>): CalendarState => ({ ...emptyCalendarState(), events: [sync, syncElsewhere, lunch], ...fields });

  it.each<[string, Partial<CalendarState>, CalendarEvent[]]>([
    ['each event once across sources', {}, [sync, lunch]],
    ['less the dismissed', { dismissed: [dismissKey(lunch)] }, [sync]],
    ['nothing while switched off', { showInLists: false }, []],
    ['nothing before calendars exist', { events: [] }, []],
    ['without broken events', { events: [null, { title: 3 }, { ...lunch, end: lunch.start - 1 }, lunch] as never }, [lunch]],
  ])('%s', (_, fields, expected) => {
    expect(eventsShownInLists(state(fields))).toEqual(expected);
  });
});

describe('sourceOfEvent', () => {
  const state: CalendarState = { ...emptyCalendarState(), feeds: [{ id: 'feed1', color: '#f00' }], mirrors: [{ id: 'mirror1', color: null }] };
  it.each([
    ['a feed', 'feed1', { id: 'feed1', color: '#f00' }],
    ['a device mirror', 'mirror1', { id: 'mirror1', color: null }],
    ['a source that is gone', 'feed9', undefined],
    ['an inherited name', 'constructor', undefined],
  ])('%s', (_, sourceId, expected) => {
    expect(sourceOfEvent(state, { sourceId })).toEqual(expected);
  });
});
