// The core's records as the pages read them; fields the pages never show are left out.

export interface Topic {
  id: number;
  topic: string;
  is_active: boolean;
}

export interface Word {
  id: number;
  word: string;
  meaning: string;
}

/** One part of a topic's words in the table's order, with how many the whole list has. */
export interface WordsPage {
  total: number;
  offset: number;
  words: Word[];
}

export interface Settings {
  interval_minutes: number;
  is_active: boolean;
}

/** The word book sorts by due day too ("get_words_page" only). */
export type SortField = "word" | "meaning" | "due";
export type SortDirection = "asc" | "desc";

/** What "import_words" answers, for a dry run and for the real one alike. */
export interface ImportSummary {
  lines: number;
  imported: number;
  duplicates: number;
  /** A line of the list that was left out, or a row of the book that could not be read. */
  problems: ({ line: number; reason: string } | { wordId: number; reason: string })[];
  preview: { word: string; meaning: string; topic: string }[];
  /** Topics the new words would create. */
  newTopics: number;
}

export type ThemeChoice = "system" | "light" | "dark";

/** The learner's own choices beside the settings: the theme and the quiet hours ("HH:MM"). */
export interface Preferences {
  theme: ThemeChoice;
  quietStart: string | null;
  quietEnd: string | null;
  /** Spaced repetition: reminders bring back the word about to be forgotten. */
  spaced: boolean;
  /** The desired chance of recall when a word falls due, 0.70 to 0.97. */
  retention: number;
  /** Reminders show the meaning only when asked. */
  quiz: boolean;
  /** Each reminder's word is read aloud in its topic's language. */
  speakReminders: boolean;
  /** The language of the program's own words, a BCP 47 tag; null for the system's. */
  language?: string | null;
  /** Minutes after an Again at which the word comes back the same day. */
  relearningSteps?: number[];
}

export type Grade = "again" | "good";

/** A graded word's memory; `due` is a date, YYYY-MM-DD. */
export interface WordMemory {
  id: number;
  stability: number;
  difficulty: number;
  due: string;
  retrievability: number;
  grades: number;
  lapses: number;
}

export interface TopicProgress {
  id: number;
  topic: string;
  words: number;
  shown: number;
  known: number;
  due: number;
}

/** What the progress page shows: per topic, per day of the last 30 (oldest first), today and the streak. */
export interface Progress {
  topics: TopicProgress[];
  days: { day: string; count: number }[];
  today: number;
  streak: number;
  /** Graded words of active topics due today or earlier. */
  due: number;
  gradedToday: number;
  /** Mean chance of recall now of the graded words; null before any grade. */
  recall: number | null;
  /** Words falling due on each of the next 14 days, today first. */
  forecast: { day: string; count: number }[];
  /** Words graded Again that come back later today. */
  relearning?: number;
}

/** One deck of a package as a dry run of "import_deck" counts it: `present` the words the book had, `repeated` those the package holds twice. */
export interface DeckCounts {
  name: string;
  notes: number;
  withHistory: number;
  present: number;
  repeated: number;
}

/** A word as an import's preview shows it. */
export interface PreviewWord {
  word: string;
  meaning: string;
  topic: string;
}

/** A note type of a package: its fields' names, the first note's text in each, its notes and the first words it gives. */
export interface NoteType {
  name: string;
  fields: string[];
  sample: string[];
  notes: number;
  preview: PreviewWord[];
}

/** How a Japanese reading is imported: after its word in parentheses, or left out. */
export type Readings = "after" | "leftOut";

/** Which field of a note type is the word and which the meaning, by index. */
export interface FieldChoice {
  word: number;
  meaning: number;
}

/** What a dry run of "import_deck" answers. */
export interface DeckPreview {
  decks: DeckCounts[];
  noteTypes: NoteType[];
  preview: PreviewWord[];
}

/** What "import_deck" answers once the deck is in the book. */
export interface DeckImportSummary {
  topics: number;
  added: number;
  duplicates: number;
  withHistory: number;
  known: number;
  skipped: number;
  media: number;
  /** Notes that gave a word the package held already. */
  repeated: number;
}

/** Sent by "import_deck" after each batch written. */
export interface DeckImportProgress {
  deck: string;
  done: number;
  total: number;
}

/** The memory model in use ("get_memory_model"), with what the grade log holds now. */
export interface MemoryModel {
  weights: number[];
  source: "default" | "fitted";
  /** When the weights in use were fitted, "YYYY-MM-DD HH:MM:SS" (UTC); null for the defaults. */
  fittedAt: string | null;
  /** The grades the weights in use were fitted to. */
  reviews: number;
  grades: number;
  words: number;
}

export interface ModelScore {
  logLoss: number;
  rmse: number;
}

/** A fit ("optimize_memory_model"): its weights, and both models scored on words it did not see. */
export interface MemoryModelFit {
  weights: number[];
  reviews: number;
  words: number;
  current: ModelScore;
  fitted: ModelScore;
}

/** What "get_sync_state" and "set_sync_folder" answer: keeping in step through a folder. */
export interface SyncState {
  folder: string | null;
  computer: { id: string; name: string };
  /** lastWrite: milliseconds since 1970. */
  computers: { id: string; name: string; lastWrite: number }[];
  upToDate: boolean;
  /** Why keeping in step is paused (the folder is gone, the disk is full); null while it runs. */
  problem: string | null;
  unreadableFiles?: { file: string; reason: string }[];
}
