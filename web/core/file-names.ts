const MAX_LENGTH = 120;
const MAX_EXTENSION = 12;

// Characters that some file system refuses in a name, and the control characters.
const UNSAFE = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;

/** A text safe as a file or folder name on every system; the fallback when nothing usable is left. */
export function safeFileName(name: string, fallback = 'attachment'): string {
  let safe = name.replace(UNSAFE, '_');
  // The trim can uncover dots again (" ..\u00a0" would become ".."), so the steps repeat until
  // nothing changes: a name that names the folder itself or its parent must never come out.
  for (let before = ''; before !== safe; ) {
    before = safe;
    safe = safe.replace(/^\.+/, '').replace(/[. ]+$/, '').trim();
  }
  if (!safe) return fallback;
  if (safe.length <= MAX_LENGTH) return safe;
  const dot = safe.lastIndexOf('.');
  const extension = dot > 0 && safe.length - dot <= MAX_EXTENSION ? safe.slice(dot) : '';
  return cutCodeUnits(safe, MAX_LENGTH - extension.length) + extension;
}

// A name with half a surrogate pair cannot be written as UTF-8, so a pair is never split.
function cutCodeUnits(text: string, length: number): string {
  const high = text.charCodeAt(length - 1);
  const low = text.charCodeAt(length);
  const splitsPair = high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff;
  return text.slice(0, splitsPair ? length - 1 : length);
}
