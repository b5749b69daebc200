import { createCalendarStore } from '../core/calendar/calendar-store';

/** The main window's calendar state. */
export const calendarStore = createCalendarStore();
