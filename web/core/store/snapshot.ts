import { CHANGE_KINDS, type ChangeKind, type RowsByKind } from '../model';
import { normalizeRows } from '../normalize';
import { ownRow } from './tables';

export const SNAPSHOT_KEY = 'lumivane.snapshot.v1';
export const SNAPSHOT_VERSION = 3;

/** The saved form of the whole store: one record. */
export interface Snapshot {
  version: typeof SNAPSHOT_VERSION;
  savedAt: number;
  rows: { [K in ChangeKind]: RowsByKind[K][string][] };
  /** Ids of rows changed here and not yet sent, by kind. */
  dirty: Partial<Record<ChangeKind, string[]>>;
}

/** Where the snapshot lives; IndexedDB in the page, memory in tests. */
export interface SnapshotPersistence {
  load(): Promise<unknown>;
  save(snapshot: Snapshot): Promise<void>;
  /** Keeps a copy of a snapshot this build cannot read in full, before it is overwritten. */
  keepUnreadable(raw: unknown): Promise<void>;
}

export type SnapshotReading =
  | { kind: 'empty' }
  | { kind: 'ok'; rows: RowsByKind; dirty: Record<ChangeKind, Set<string>>; newerVersion: boolean }
  | { kind: 'unreadable'; reason: 'notAnObject' };

export function emptyDirty(): Record<ChangeKind, Set<string>> {
  return Object.fromEntries(CHANGE_KINDS.map((k) => [k, new Set<string>()])) as Record<ChangeKind, Set<string>>;
}

/**
 * Reads a stored snapshot: invalid rows are dropped one by one and defaults filled, so that one
 * damaged row never costs the others. Older and newer versions are read the same way; a newer one
 * is marked so that its original can be kept.
 */
export function readSnapshot(raw: unknown): SnapshotReading {
  if (raw === undefined || raw === null) return { kind: 'empty' };
  if (typeof raw !== 'object' || Array.isArray(raw)) return { kind: 'unreadable', reason: 'notAnObject' };
  const record = raw as Record<string, unknown>;
  const version = typeof record.version === 'number' ? record.version : 0;
  // Early snapshots kept the kinds at the top level.
  const rows = normalizeRows(record.rows ?? record);
  const dirty = emptyDirty();
  const rawDirty = record.dirty;
  if (rawDirty && typeof rawDirty === 'object') {
    for (const kind of CHANGE_KINDS) {
      const ids = (rawDirty as Record<string, unknown>)[kind];
      if (Array.isArray(ids)) for (const id of ids) if (ownRow<unknown>(rows[kind], id)) dirty[kind].add(id);
    }
  }
  return { kind: 'ok', rows, dirty, newerVersion: version > SNAPSHOT_VERSION };
}

export function makeSnapshot(rows: RowsByKind, dirty: Record<ChangeKind, Set<string>>, now: number): Snapshot {
  const out = {} as Snapshot['rows'];
  const outDirty: Snapshot['dirty'] = {};
  for (const kind of CHANGE_KINDS) {
    (out as Record<string, unknown>)[kind] = Object.values(rows[kind]);
    if (dirty[kind].size) outDirty[kind] = [...dirty[kind]];
  }
  return { version: SNAPSHOT_VERSION, savedAt: now, rows: out, dirty: outDirty };
}
