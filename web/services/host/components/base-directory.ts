// Apart from the path bindings, so that naming a folder does not load them.
/** Base directories the path component knows, by their numbers on the wire. */
export const BASE_DIRECTORY = {
  AppCache: 16,
  Download: 7,
  Document: 6,
  Desktop: 18,
} as const;
