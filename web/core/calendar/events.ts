import { todayStr } from '../dates';

/** One occurrence of a calendar event, from a feed or a device calendar. */
export interface CalendarEvent {
  title: string;
  /** Milliseconds since the epoch; an all-day event runs from local midnight to the next. */
  start: number;
  end: number;
  allDay: boolean;
  /** The feed or device mirror it comes from. */
  sourceId: string;
}

/** A calendar the user subscribed to or mirrors from a device. */
export interface CalendarSource {
  id: string;
  color: string | null;
}

export interface CalendarState {
  events: CalendarEvent[];
  /** `dismissKey`s of the events the user took out of task lists. */
  dismissed: string[];
  /** The user's choice to show calendar events in task lists. */
  showInLists: boolean;
  feeds: CalendarSource[];
  mirrors: CalendarSource[];
}

export function emptyCalendarState(): CalendarState {
  return { events: [], dismissed: [], showInLists: true, feeds: [], mirrors: [] };
}

/**
 * The identity of an event across feeds and devices: the same meeting in two calendars has one key.
 * All-day events by date and title, others by start, end and title; the title trimmed and lower-cased.
 */
export function dismissKey(event: Pick<CalendarEvent, 'title' | 'start' | 'end' | 'allDay'>): string {
  const title = String(event.title ?? '').trim().toLowerCase();
  if (event.allDay) return `${todayStr(event.start)}|allday|${title}`;
  return `${event.start}|${event.end}|${title}`;
}

function isEvent(value: unknown): value is CalendarEvent {
  if (!value || typeof value !== 'object') return false;
  const e = value as Partial<CalendarEvent>;
  return typeof e.title === 'string' && Number.isFinite(e.start) && Number.isFinite(e.end) && (e.end as number) >= (e.start as number);
}

/**
 * The events that task lists show: none while the user has them switched off; otherwise each event
 * once across its sources, less the dismissed ones.
 */
export function eventsShownInLists(state: CalendarState): CalendarEvent[] {
  if (!state?.showInLists || !Array.isArray(state.events)) return [];
  const dismissed = new Set(Array.isArray(state.dismissed) ? state.dismissed : []);
  const seen = new Set<string>();
  const out: CalendarEvent[] = [];
  for (const event of state.events) {
    if (!isEvent(event)) continue;
    const key = dismissKey(event);
    if (dismissed.has(key) || seen.has(key)) continue;
    seen.add(key);
    out.push(event);
  }
  return out;
}

/** The feed or device mirror the event comes from, if it still exists. */
export function sourceOfEvent(state: CalendarState, event: Pick<CalendarEvent, 'sourceId'>): CalendarSource | undefined {
  const id = event?.sourceId;
  if (typeof id !== 'string') return undefined;
  return [...(state?.feeds ?? []), ...(state?.mirrors ?? [])].find((s) => s?.id === id);
}
