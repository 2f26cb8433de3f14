import type { MessageDescriptor } from "react-intl";
import { defineMessages, isSource, t, intl } from ".";

// The core answers in English, as its interface; the refusals a form can bring about are said
// in the user's language. Any other text is shown as the core wrote it.
const m = defineMessages({
  sameTimes: { id: "refusal.quietSameTimes", defaultMessage: "Quiet hours cannot start and end at the same time", description: "Saving quiet hours that start when they end" },
  bothTimes: { id: "refusal.quietBothTimes", defaultMessage: "Quiet hours need both a start and an end", description: "Saving quiet hours with one time missing" },
  clock: { id: "refusal.clock", defaultMessage: "A time of day is written HH:MM, from 00:00 to 23:59: \"{time}\"", description: "Saving quiet hours with a malformed time" },
  topicExists: { id: "refusal.topicExists", defaultMessage: "A topic named \"{name}\" already exists", description: "Renaming a topic to the name of another" },
  takenBack: { id: "refusal.takenBack", defaultMessage: "That grade was already taken back", description: "Undo of a grade that is gone or no longer the word's latest" },
  held: { id: "refusal.bookHeld", defaultMessage: "Another program is using the word book; nothing was changed. Try again in a moment.", description: "A change refused while another program (a sync or backup tool) holds the word book's file" },
  interval: { id: "settings.intervalText", defaultMessage: "Between 1 and 1440 minutes (24 hours)", description: "Below the interval field" },
  language: { id: "refusal.language", defaultMessage: "Unknown language \"{tag}\"", description: "Choosing a language the program has no words for" },
  deckFolder: { id: "refusal.deckFolder", defaultMessage: "This is a folder, not a deck file", description: "Choosing a folder as the flashcard deck to import" },
  computerName: { id: "refusal.computerName", defaultMessage: "A computer's name is 1 to 100 characters, on one line", description: "Saving a name for this computer that is empty, too long or on several lines" },
  noFolder: { id: "refusal.noFolder", defaultMessage: "There is no folder at {path}", description: "Keeping in step through a folder that is not there (any more)" },
  fullPath: { id: "refusal.fullPath", defaultMessage: "A folder to keep in step through is named by its full path: {path}", description: "Keeping in step through a folder named by a relative path" },
  syncPaused: { id: "refusal.syncPaused", defaultMessage: "The folder cannot be reached: keeping in step is paused until it is back", description: "Notice in Settings while the folder kept in step through is gone (a drive unmounted, a network drive away)" },
  syncDiskFull: { id: "refusal.syncDiskFull", defaultMessage: "The folder's disk is full: this computer's changes are kept here and written once there is room", description: "Notice in Settings while the disk of the folder kept in step through is full" },
  deckDevice: { id: "refusal.deckDevice", defaultMessage: "This is a device or a pipe, not a deck file", description: "Choosing a device or a pipe (not a file) as the flashcard deck to import" },
});

const known: [RegExp, MessageDescriptor, string[]][] = [
  [/^Quiet hours cannot start and end at the same time$/, m.sameTimes, []],
  [/^Quiet hours need both a start and an end$/, m.bothTimes, []],
  [/^A time of day is written HH:MM, from 00:00 to 23:59: "(.*)"$/s, m.clock, ["time"]],
  [/^A topic named "(.*)" already exists$/s, m.topicExists, ["name"]],
  [/^That grade was already taken back$/, m.takenBack, []],
  [/^Unknown language "(.*)"$/s, m.language, ["tag"]],
  [/^This is a folder, not a deck file$/, m.deckFolder, []],
  [/^This is a device or a pipe, not a deck file$/, m.deckDevice, []],
  [/^A computer's name is 1 to 100 characters, on one line$/, m.computerName, []],
  [/^There is no folder at (.*)$/s, m.noFolder, ["path"]],
  [/^A folder to keep in step through is named by its full path: (.*)$/s, m.fullPath, ["path"]],
  [/^The folder cannot be reached: keeping in step is paused until it is back$/, m.syncPaused, []],
  [/^The folder's disk is full: this computer's changes are kept here and written once there is room$/, m.syncDiskFull, []],
  [/^Another program is using the word book; nothing was changed\. Try again in a moment\.$/, m.held, []],
  [/^Between 1 and 1440 minutes \(24 hours\)$/, m.interval, []],
];

/** The core's refusal in the user's language when it is one a form can cause, else as the core said it. */
export function coreRefusal(error: unknown): string {
  const text = String(error);
  if (isSource(intl())) return text;
  for (const [pattern, message, names] of known) {
    const found = pattern.exec(text);
    if (found) return t(message, Object.fromEntries(names.map((name, i) => [name, found[i + 1]])));
  }
  return text;
}
