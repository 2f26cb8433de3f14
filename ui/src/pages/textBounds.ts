import { defineMessages, t } from "../i18n";

const m = defineMessages({
  word: { id: "bounds.word", defaultMessage: "The word is too long: at most {most, number} bytes", description: "Refusal of a word longer than the word book stores" },
  meaning: { id: "bounds.meaning", defaultMessage: "The meaning is too long: at most {most, number} bytes", description: "Refusal of a meaning longer than the word book stores" },
  topic: { id: "bounds.topic", defaultMessage: "The topic is too long: at most {most, number} bytes", description: "Refusal of a topic name longer than the word book stores" },
});

/** One word, meaning or topic is at most this many bytes of UTF-8, as the core stores it. */
export const mostTextBytes = 65536;

const encoder = new TextEncoder();

/** The core's own refusal of the first text over the bound, in the order given; null when all fit. */
export function tooLong(texts: { word?: string; meaning?: string; topic?: string }): string | null {
  for (const [what, text] of Object.entries(texts)) {
    // A UTF-16 unit is at most three bytes of UTF-8: most texts need no encoding to be sure.
    if (text === undefined || text.length * 3 <= mostTextBytes) continue;
    if (encoder.encode(text).length > mostTextBytes) return t(m[what as keyof typeof m], { most: mostTextBytes });
  }
  return null;
}
