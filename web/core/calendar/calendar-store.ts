import { createSimpleStore, type SimpleStore } from '../simple-store';
import { emptyCalendarState, type CalendarState } from './events';

export type CalendarStore = SimpleStore<CalendarState>;

/** The calendar state: empty until calendars are subscribed or mirrored. */
export function createCalendarStore(initial: CalendarState = emptyCalendarState()): CalendarStore {
  return createSimpleStore(initial);
}
