import { invoke } from './invoke';
import { getInternals } from './internals';

/** What the host delivers for each event. */
export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

/**
 * Listens for a host event in this page. The returned function ends the subscription; calling it
 * twice is harmless.
 */
export async function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const internals = getInternals();
  if (!internals) return () => {};
  const callbackId = internals.transformCallback((value) => handler(value as HostEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke('plugin:event|listen', { event, handler: callbackId, target: { kind: 'Any' } });
  } catch (err) {
    internals.unregisterCallback(callbackId);
    throw err;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    internals.unregisterCallback(callbackId);
    void unlisten(event, eventId).catch(() => {});
  };
}

/** Ends a subscription by the event id the host gave. */
export async function unlisten(event: string, eventId: number): Promise<void> {
  await invoke('plugin:event|unlisten', { event, eventId });
}

/** Sends an event to every window's page. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload });
}

/** Sends an event to the pages of one window, by label. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target, event, payload });
}
