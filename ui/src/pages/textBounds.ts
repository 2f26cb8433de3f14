/** One word, meaning or topic is at most this many bytes of UTF-8, as the core stores it. */
export const mostTextBytes = 65536;

const encoder = new TextEncoder();

/** The core's own refusal of the first text over the bound, in the order given; null when all fit. */
export function tooLong(texts: { word?: string; meaning?: string; topic?: string }): string | null {
  for (const [what, text] of Object.entries(texts)) {
    // A UTF-16 unit is at most three bytes of UTF-8: most texts need no encoding to be sure.
    if (text === undefined || text.length * 3 <= mostTextBytes) continue;
    if (encoder.encode(text).length > mostTextBytes) return `The ${what} is too long: at most 65,536 bytes`;
  }
  return null;
}
