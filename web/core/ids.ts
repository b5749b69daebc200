const ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

/** Length of ids of rows; records nested inside a row use `NESTED_ID_LENGTH`. */
export const ID_LENGTH = 21;
export const NESTED_ID_LENGTH = 12;

/** A random id of 0-9A-Za-z, drawn without modulo bias. */
export function newId(length: number = ID_LENGTH): string {
  let out = '';
  while (out.length < length) {
    const bytes = crypto.getRandomValues(new Uint8Array(length * 2));
    for (const b of bytes) {
      // 248 = 4 * 62: bytes above it would favour the first characters.
      if (b < 248 && out.length < length) out += ALPHABET[b % 62];
    }
  }
  return out;
}

const VALID_ID = /^[0-9A-Za-z_-]{8,64}$/;

export function isValidId(value: unknown): value is string {
  return typeof value === 'string' && VALID_ID.test(value);
}

function fnv1a(text: string, seed: number): number {
  let h = seed >>> 0;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

/** An id made from content, the same on every device: four 32-bit FNV-1a hashes. */
export function contentId(text: string): string {
  const seeds = [0x811c9dc5, 0x050c5d1f, 0x1b873593, 0x85ebca6b];
  return seeds.map((s) => fnv1a(text, s).toString(16).padStart(8, '0')).join('');
}
