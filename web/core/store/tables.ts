/**
 * Tables of rows keyed by id. Ids come from outside (other devices, the panel, old snapshots), and an
 * id such as "constructor" or "__proto__" must name a row or nothing, never something inherited: the
 * tables have no prototype, and every lookup asks for an own property as well.
 */
export type Table<R> = Record<string, R>;

/** A new table without a prototype. */
export function emptyTable<R>(): Table<R> {
  return Object.create(null) as Table<R>;
}

/** A prototype-free copy of a table, with `rows` written over it by id. */
export function tableWith<R extends { id: string }>(table: Table<R> | null | undefined, rows: Iterable<R> = []): Table<R> {
  const out = emptyTable<R>();
  if (table) for (const id of Object.keys(table)) out[id] = table[id];
  for (const row of rows) out[row.id] = row;
  return out;
}

/** A prototype-free table of two tables, the rows of `over` winning. */
export function mergeTables<R>(under: Table<R> | null | undefined, over: Table<R> | null | undefined): Table<R> {
  const out = emptyTable<R>();
  for (const table of [under, over]) if (table) for (const id of Object.keys(table)) out[id] = table[id];
  return out;
}

/** The row stored under `id` itself; undefined for an inherited name or an id that is not text. */
export function ownRow<R>(table: Table<R> | null | undefined, id: unknown): R | undefined {
  if (!table || typeof id !== 'string' || !Object.hasOwn(table, id)) return undefined;
  return table[id];
}
