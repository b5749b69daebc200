import { invoke } from '../host/invoke';

/** The links the program was started with, if any. */
export async function getCurrent(): Promise<string[] | null> {
  return invoke('plugin:deep-link|get_current');
}
