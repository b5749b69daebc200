import { listen, type UnlistenFn } from '../events';
import { invoke } from '../invoke';

/** The event that brings each link a later launch hands over. */
export const NEW_URL_EVENT = 'deep-link://new-url';

/** The links the program was started with, if any. */
export async function getCurrent(): Promise<string[] | null> {
  return invoke('plugin:deep-link|get_current');
}

/** Listens for the links of later launches; the handler gets the payload as it came (outside input). */
export async function onNewUrl(handler: (payload: unknown) => void): Promise<UnlistenFn> {
  return listen<unknown>(NEW_URL_EVENT, (event) => handler(event.payload));
}
