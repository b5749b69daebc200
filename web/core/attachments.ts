const IMAGE_TYPES = new Set([
  'image/png',
  'image/jpeg',
  'image/jpg',
  'image/gif',
  'image/webp',
  'image/avif',
  'image/bmp',
  'image/heic',
  'image/heif',
]);

export type InlineKind = 'image' | 'pdf';

/** How an attachment of this media type can be shown: as an image, as a PDF, or not at all (null). */
export function inlineKind(type: string): InlineKind | null {
  const lower = typeof type === 'string' ? type.toLowerCase() : '';
  if (IMAGE_TYPES.has(lower)) return 'image';
  if (lower === 'application/pdf') return 'pdf';
  return null;
}
