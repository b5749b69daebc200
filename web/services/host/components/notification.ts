import type { NotifyOptions } from '../commands';
import { invoke } from '../invoke';

export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke('plugin:notification|is_permission_granted')) === true;
}

export async function requestPermission(): Promise<'granted' | 'denied' | 'default'> {
  return invoke('plugin:notification|request_permission');
}

export async function sendNotification(options: NotifyOptions): Promise<void> {
  await invoke('plugin:notification|notify', { options });
}
