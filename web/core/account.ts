/** The signed-in account as the server describes it. */
export interface AccountUser {
  id: string;
  email: string | null;
  name: string | null;
  /** When the account was made, in ms; null when unknown. */
  createdAt: number | null;
}

/** What the device keeps of a sign-in. */
export interface StoredSession {
  accessToken: string;
  refreshToken: string;
  user: AccountUser;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** Reads an account record; null when it has no id. */
export function readAccountUser(value: unknown): AccountUser | null {
  if (!isRecord(value)) return null;
  const id = text(value.id);
  if (!id) return null;
  const createdAt = typeof value.createdAt === 'number' && Number.isFinite(value.createdAt) && value.createdAt > 0 ? value.createdAt : null;
  return { id, email: text(value.email), name: text(value.name), createdAt };
}

/** Reads tokens and account from the server's answer or from storage; null when anything is missing. */
export function readSession(value: unknown): StoredSession | null {
  if (!isRecord(value)) return null;
  const accessToken = text(value.accessToken);
  const refreshToken = text(value.refreshToken);
  const user = readAccountUser(value.user);
  if (!accessToken || !refreshToken || !user) return null;
  return { accessToken, refreshToken, user };
}
