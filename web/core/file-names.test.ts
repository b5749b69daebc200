import { describe, expect, it } from 'vitest';
import { safeFileName } from './file-names';

const x = (n: number) => 'x'.repeat(n);

describe('safeFileName', () => {
  it.each<[string, string, string?]>([
    ['Café 日本.txt', 'Café 日本.txt'],
    ['a:b?c.txt', 'a_b_c.txt'],
    ['q1/2024\\report.pdf', 'q1_2024_report.pdf'],
    ['*"<>|', '_____'],
    ['???', '___'],
    ['a\u0000b\u001fc\u007fd', 'a_b_c_d'],
    // Tab and line feed are control characters: replaced before the trim could remove them.
    ['\tname\n', '_name_'],
    ['...hidden', 'hidden'],
    ['notes. . .', 'notes'],
    ['v1.2 final', 'v1.2 final'],
    ['  spaced  ', 'spaced'],
    ['', 'attachment'],
    ['....', 'attachment'],
    [' . . ', 'attachment'],
    // White space that the trim removes but the first steps do not (no-break space, em space)
    // must not leave dots behind at either end.
    [' ..\u00a0', 'attachment'],
    ['\u2003.\u2003', 'attachment'],
    ['\u00a0..\u00a0/x', '_x'],
    ['\u00a0.hidden.\u00a0', 'hidden'],
    ['', 'export', 'export'],
    ['...', 'lumivane-export', 'lumivane-export'],
    [x(120), x(120)],
    [x(196) + '.pdf', x(116) + '.pdf'],
    [x(150) + '.' + 'e'.repeat(11), x(108) + '.' + 'e'.repeat(11)],
    [x(150) + '.' + 'e'.repeat(12), x(120)],
    ['a.' + x(198), 'a.' + x(118)],
    [x(121) + '...', x(120)],
    // Half a surrogate pair is never left at the cut.
    [x(115) + '😀'.repeat(10) + '.pdf', x(115) + '.pdf'],
    [x(119) + '😀'.repeat(5), x(119)],
    [x(118) + '😀'.repeat(5), x(118) + '😀'],
    // At most 255 bytes of UTF-8, the limit of a name on Linux, with the extension kept and no
    // character cut in half.
    ['日'.repeat(200) + '.pdf', '日'.repeat(83) + '.pdf'],
    ['日'.repeat(96) + '.pdf', '日'.repeat(83) + '.pdf'],
    ['日'.repeat(85), '日'.repeat(85)],
    ['日'.repeat(86), '日'.repeat(85)],
    ['報告'.repeat(100) + '.日本語', '報告'.repeat(40) + '報.日本語'],
    ['é'.repeat(130) + '.txt', 'é'.repeat(116) + '.txt'],
    [x(100) + '日'.repeat(60), x(100) + '日'.repeat(20)],
    ['😀'.repeat(70) + '.png', '😀'.repeat(58) + '.png'],
    // Half a surrogate pair, at either end or alone, becomes "_"; whole pairs stay.
    ['a\ud800b.txt', 'a_b.txt'],
    ['a\udc00b.txt', 'a_b.txt'],
    ['\udc00\ud800', '__'],
    ['name\ud83d', 'name_'],
    ['\ude00name', '_name'],
    ['Party 🎉 \ud83c.png', 'Party 🎉 _.png'],
    ['👩‍👩‍👧 family.jpg', '👩‍👩‍👧 family.jpg'],
  ])('%j -> %j', (name, expected, fallback) => {
    const safe = fallback === undefined ? safeFileName(name) : safeFileName(name, fallback);
    expect(safe).toBe(expected);
    expect(safe.length).toBeLessThanOrEqual(120);
    expect(new TextEncoder().encode(safe).length).toBeLessThanOrEqual(255);
    expect(() => encodeURIComponent(safe)).not.toThrow();
  });
});
