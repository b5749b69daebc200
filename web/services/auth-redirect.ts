import { isDesktopHost } from './host/bridge';

/** Where the browser sign-in sends its one-time code: a link of our scheme in the host, else this site. */
export function authRedirectUri(): string {
  return isDesktopHost() ? 'lumivane://auth' : `${location.origin}/auth/callback`;
}
