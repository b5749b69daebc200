import { describe, expect, it } from 'vitest';
import { inlineKind } from './attachments';

describe('inlineKind', () => {
  it.each<[string, string | null]>([
    ['image/png', 'image'],
    ['IMAGE/JPEG', 'image'],
    ['image/jpg', 'image'],
    ['image/gif', 'image'],
    ['image/webp', 'image'],
    ['image/avif', 'image'],
    ['image/bmp', 'image'],
    ['image/heic', 'image'],
    ['Image/HEIF', 'image'],
    ['application/pdf', 'pdf'],
    ['Application/PDF', 'pdf'],
    // Only the exact types: parameters, other images and look-alikes are not shown inline.
    ['application/pdf; charset=binary', null],
    [' application/pdf', null],
    ['image/svg+xml', null],
    ['image/tiff', null],
    ['application/x-pdf', null],
    ['application/octet-stream', null],
    ['', null],
  ])('%j -> %j', (type, kind) => {
    expect(inlineKind(type)).toBe(kind);
  });

  it('answers null for a type that is not text', () => {
    expect(inlineKind(undefined as unknown as string)).toBeNull();
  });
});
