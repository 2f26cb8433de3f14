import type { IntlShape } from "react-intl";
import { defineMessages, intl as activeIntl } from "../i18n";
import type { DeckImportSummary, FieldChoice, NoteType } from "./records";

export const deckMessages = defineMessages({
  noneAdded: { id: "deck.noneAdded", defaultMessage: "No words added", description: "Start of the sentence after a deck import: no word was new" },
  noneAddedTo: { id: "deck.noneAddedTo", defaultMessage: "No words added to {topics, plural, one {# topic} other {# topics}}", description: "Start of the sentence after a deck import: no word was new, yet topics were made" },
  added: { id: "deck.added", defaultMessage: "{count, plural, one {# word} other {# words}} added", description: "Start of the sentence after a deck import, when its words went into topics the book had already" },
  addedTo: { id: "deck.addedTo", defaultMessage: "{count, plural, one {# word} other {# words}} added to {topics, plural, one {# topic} other {# topics}}", description: "Start of the sentence after a deck import; topics counts the topics it made" },
  withHistory: { id: "deck.withHistory", defaultMessage: "{count, plural, one {# with its review history} other {# with their review history}}", description: "Part of the sentence after a deck import: how many of the added words brought the deck's review history" },
  inBook: { id: "deck.inBook", defaultMessage: "{count, plural, one {# already in your word book} other {# already in your word book}}", description: "Part of the sentence after a deck import: notes whose word the word book had already" },
  twice: { id: "deck.twice", defaultMessage: "{count, plural, one {# twice in the deck} other {# twice in the deck}}", description: "Part of the sentence after a deck import or of a deck's counts: notes whose word came earlier in the same deck file" },
  joined: { id: "deck.joined", defaultMessage: "{first}, {next}", description: "The sentence after a deck import, one part more: \"12 words added\", \"3 already in your word book\"" },
  known: { id: "deck.known", defaultMessage: "{count, plural, one {# word suspended in the deck marked known} other {# words suspended in the deck marked known}}", description: "Part of the note after a deck import: cards suspended in the deck became known words" },
  skipped: { id: "deck.skipped", defaultMessage: "{count, plural, one {# note without a word left out} other {# notes without a word left out}}", description: "Part of the note after a deck import: notes whose word field was empty" },
  media: { id: "deck.media", defaultMessage: "{count, plural, one {# sound or image file not imported} other {# sound and image files not imported}}", description: "Part of the note after a deck import: the deck's media files, which are not brought" },
  asideJoined: { id: "deck.asideJoined", defaultMessage: "{first}; {next}", description: "The note after a deck import, one part more" },
  aside: { id: "deck.aside", defaultMessage: "{parts}.", description: "The note after a deck import, ended as a sentence; parts are the note's parts" },
  field: { id: "deck.field", defaultMessage: "{field}: {sample}", description: "A field offered in a choice: its name and the first note's text in it" },
  emptyField: { id: "deck.emptyField", defaultMessage: "{field} (empty)", description: "A field offered in a choice whose first note has no text in it" },
});

/** What an import did, in words: "1,204 words added to 3 topics, 1,180 with their review history, 24 already in your word book, 3 twice in the deck". */
export function importedInWords(summary: DeckImportSummary, intl: IntlShape = activeIntl()): string {
  const m = deckMessages;
  // `topics` counts the topics made; words that went into topics there already name none.
  const made = summary.topics > 0;
  const parts = [summary.added === 0
    ? intl.formatMessage(made ? m.noneAddedTo : m.noneAdded, { topics: summary.topics })
    : intl.formatMessage(made ? m.addedTo : m.added, { count: summary.added, topics: summary.topics })];
  if (summary.withHistory > 0) parts.push(intl.formatMessage(m.withHistory, { count: summary.withHistory }));
  if (summary.duplicates > 0) parts.push(intl.formatMessage(m.inBook, { count: summary.duplicates }));
  if (summary.repeated > 0) parts.push(intl.formatMessage(m.twice, { count: summary.repeated }));
  return parts.reduce((first, next) => intl.formatMessage(m.joined, { first, next }));
}

/** The rest of what became of the deck's notes and files, or null when there is nothing more to say. */
export function importedAside(summary: DeckImportSummary, intl: IntlShape = activeIntl()): string | null {
  const m = deckMessages;
  const parts: string[] = [];
  if (summary.known > 0) parts.push(intl.formatMessage(m.known, { count: summary.known }));
  if (summary.skipped > 0) parts.push(intl.formatMessage(m.skipped, { count: summary.skipped }));
  if (summary.media > 0) parts.push(intl.formatMessage(m.media, { count: summary.media }));
  return parts.length > 0 ? intl.formatMessage(m.aside, { parts: parts.reduce((first, next) => intl.formatMessage(m.asideJoined, { first, next })) }) : null;
}

/** The first and second fields, as the core takes them when nothing is chosen. */
export const defaultFields = (): FieldChoice => ({ word: 0, meaning: 1 });

/** A field offered in a choice: its name and, shortened to one line, the first note's text in it. */
export function fieldLabel(type: NoteType, index: number, intl: IntlShape = activeIntl()): string {
  const sample = (type.sample[index] ?? "").replace(/\s*\n\s*/g, " / ");
  const short = sample.length > 40 ? `${sample.slice(0, 39)}\u2026` : sample;
  const field = type.fields[index];
  return short ? intl.formatMessage(deckMessages.field, { field, sample: short }) : intl.formatMessage(deckMessages.emptyField, { field });
}

/** The last part of a path, either separator. */
export const fileName = (path: string) => path.split(/[\\/]/).pop() || path;
