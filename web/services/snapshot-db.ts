import { SNAPSHOT_KEY, type Snapshot, type SnapshotPersistence } from '../core/store/snapshot';

const DB_NAME = 'lumivane';
const STORE_NAME = 'kv';
/** Where a snapshot this build cannot read in full is kept, so that a newer build can still have it. */
export const UNREADABLE_SNAPSHOT_KEY = 'lumivane.snapshot.unreadable';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** A small key-value table in the page's IndexedDB. */
export function openKeyValue(dbName = DB_NAME) {
  let db: Promise<IDBDatabase> | null = null;
  const open = () =>
    (db ??= new Promise((resolve, reject) => {
      const req = indexedDB.open(dbName, 1);
      req.onupgradeneeded = () => req.result.createObjectStore(STORE_NAME);
      req.onsuccess = () => {
        // The webview may close the connection (its storage process went away); the next use opens anew.
        req.result.onclose = () => (db = null);
        resolve(req.result);
      };
      req.onerror = () => {
        db = null;
        reject(req.error);
      };
    }));
  const run = async <T>(mode: IDBTransactionMode, fn: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> => {
    const connection = open();
    let tx: IDBTransaction;
    try {
      tx = (await connection).transaction(STORE_NAME, mode);
    } catch (err) {
      if (db !== connection || !(err instanceof DOMException)) throw err;
      // A connection closed without its close event: open once more.
      db = null;
      tx = (await open()).transaction(STORE_NAME, mode);
    }
    // Listen before anything is awaited: the transaction may complete before a later handler is set.
    const completed = new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    const pending = request(fn(tx.objectStore(STORE_NAME)));
    // Commit now rather than when the transaction runs idle: a page that is going away (reload,
    // closed tab) loses a transaction that was still waiting to commit on its own.
    tx.commit?.();
    const [result] = await Promise.all([pending, completed]);
    return result;
  };
  return {
    get: (key: string) => run('readonly', (s) => s.get(key)) as Promise<unknown>,
    set: async (key: string, value: unknown) => {
      await run('readwrite', (s) => s.put(value, key));
    },
  };
}

/** The store's snapshot, kept as one record of the page's IndexedDB. */
export function indexedDbSnapshot(dbName = DB_NAME): SnapshotPersistence {
  const kv = openKeyValue(dbName);
  return {
    load: () => kv.get(SNAPSHOT_KEY),
    save: (snapshot: Snapshot) => kv.set(SNAPSHOT_KEY, snapshot),
    keepUnreadable: (raw: unknown) => kv.set(UNREADABLE_SNAPSHOT_KEY, raw),
  };
}
