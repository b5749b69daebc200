const MAX_LENGTH = 120;
// What Linux and most file systems take as one name, counted in UTF-8 bytes.
const MAX_BYTES = 255;
const MAX_EXTENSION = 12;

// Characters that some file system refuses in a name, and the control characters.
const UNSAFE = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;
// Half a surrogate pair has no UTF-8 form: the host's strict reader refuses a call that holds one.
// Read by code points, a whole pair is one character and never matches: only a lone half does.
const LONE_SURROGATE = /[\ud800-\udfff]/gu;

/** A text safe as a file or folder name on every system; the fallback when nothing usable is left. */
export function safeFileName(name: string, fallback = 'attachment'): string {
  let safe = name.replace(UNSAFE, '_').replace(LONE_SURROGATE, '_');
  // The trim can uncover dots again (" ..\u00a0" would become ".."), so the steps repeat until
  // nothing changes: a name that names the folder itself or its parent must never come out.
  for (let before = ''; before !== safe; ) {
    before = safe;
    safe = safe.replace(/^\.+/, '').replace(/[. ]+$/, '').trim();
  }
  if (!safe) return fallback;
  if (safe.length <= MAX_LENGTH && utf8Length(safe) <= MAX_BYTES) return safe;
  const dot = safe.lastIndexOf('.');
  const extension = dot > 0 && safe.length - dot <= MAX_EXTENSION ? safe.slice(dot) : '';
  const stem = safe.slice(0, safe.length - extension.length);
  return cut(stem, MAX_LENGTH - extension.length, MAX_BYTES - utf8Length(extension)) + extension;
}

function charBytes(codePoint: number): number {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

function utf8Length(text: string): number {
  let bytes = 0;
  for (const char of text) bytes += charBytes(char.codePointAt(0)!);
  return bytes;
}

// The longest start of the text within both limits; whole characters only, so a surrogate pair
// is never split.
function cut(text: string, units: number, bytes: number): string {
  let end = 0;
  let size = 0;
  for (const char of text) {
    const next = size + charBytes(char.codePointAt(0)!);
    if (end + char.length > units || next > bytes) break;
    end += char.length;
    size = next;
  }
  return text.slice(0, end);
}
