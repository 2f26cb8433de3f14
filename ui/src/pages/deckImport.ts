import type { DeckImportSummary, FieldChoice, NoteType } from "./records";

const count = new Intl.NumberFormat("en-US");

/** `n` with thousands separators and the noun in the form its number takes. */
export const counted = (n: number, one: string, many: string) => `${count.format(n)} ${n === 1 ? one : many}`;

/** What an import did, in words: "1,204 words added to 3 topics, 1,180 with their review history, 24 already present". */
export function importedInWords(summary: DeckImportSummary): string {
  const parts = [summary.added === 0 ? "No words added" : `${counted(summary.added, "word", "words")} added`];
  // `topics` counts the topics made; words that went into topics there already name none.
  if (summary.topics > 0) parts[0] += ` to ${counted(summary.topics, "topic", "topics")}`;
  if (summary.withHistory > 0) {
    parts.push(`${count.format(summary.withHistory)} with ${summary.withHistory === 1 ? "its" : "their"} review history`);
  }
  if (summary.duplicates > 0) parts.push(`${count.format(summary.duplicates)} already present`);
  return parts.join(", ");
}

/** The rest of what became of the deck's notes and files, or null when there is nothing more to say. */
export function importedAside(summary: DeckImportSummary): string | null {
  const parts = [];
  if (summary.known > 0) parts.push(`${counted(summary.known, "word", "words")} suspended in the deck marked known`);
  if (summary.skipped > 0) parts.push(`${counted(summary.skipped, "note", "notes")} without a word left out`);
  if (summary.media > 0) parts.push(`${counted(summary.media, "sound or image file", "sound and image files")} not imported`);
  return parts.length > 0 ? `${parts.join("; ")}.` : null;
}

/** The first and second fields, as the core takes them when nothing is chosen. */
export const defaultFields = (): FieldChoice => ({ word: 0, meaning: 1 });

/** A field offered in a choice: its name and, shortened to one line, the first note's text in it. */
export function fieldLabel(type: NoteType, index: number): string {
  const sample = (type.sample[index] ?? "").replace(/\s*\n\s*/g, " / ");
  const short = sample.length > 40 ? `${sample.slice(0, 39)}\u2026` : sample;
  return short ? `${type.fields[index]}: ${short}` : `${type.fields[index]} (empty)`;
}

/** The last part of a path, either separator. */
export const fileName = (path: string) => path.split(/[\\/]/).pop() || path;
