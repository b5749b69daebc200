export type StorageArea = 'local' | 'session';

function area(kind: StorageArea): Storage | null {
  try {
    return (kind === 'local' ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
  } catch {
    return null;
  }
}

/** The value under a device key, or null when there is none or storage cannot be read. */
export function readDeviceKey(key: string, kind: StorageArea = 'local'): string | null {
  try {
    return area(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores a value; answers whether it was written. */
export function writeDeviceKey(key: string, value: string, kind: StorageArea = 'local'): boolean {
  try {
    const storage = area(kind);
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeDeviceKey(key: string, kind: StorageArea = 'local'): void {
  try {
    area(kind)?.removeItem(key);
  } catch {
    // nothing stored that could be removed
  }
}

/** Reads a one-time value and removes it, so that a second use finds nothing. */
export function takeDeviceKey(key: string, kind: StorageArea = 'local'): string | null {
  const value = readDeviceKey(key, kind);
  removeDeviceKey(key, kind);
  return value;
}
