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

export type SortField = "word" | "meaning";
export type SortDirection = "asc" | "desc";

/** What "import_words" answers, for a dry run and for the real one alike. */
export interface ImportSummary {
  lines: number;
  imported: number;
  duplicates: number;
  problems: { line: number; reason: string }[];
  preview: { word: string; meaning: string; topic: string }[];
}

export type ThemeChoice = "system" | "light" | "dark";

/** The learner's own choices beside the settings: the theme and the quiet hours ("HH:MM"). */
export interface Preferences {
  theme: ThemeChoice;
  quietStart: string | null;
  quietEnd: string | null;
}

export interface TopicProgress {
  id: number;
  topic: string;
  words: number;
  shown: number;
  known: number;
}

/** What the progress page shows: per topic, per day of the last 30 (oldest first), today and the streak. */
export interface Progress {
  topics: TopicProgress[];
  days: { day: string; count: number }[];
  today: number;
  streak: number;
}
