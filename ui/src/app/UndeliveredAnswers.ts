import { useCallback, useEffect } from "react";
import { toast } from "react-toastify";
import { invoke } from "../shell";
import { useShellEvent } from "./hooks";

/** An answer the window that asked never saw: it closed, or its process ended, first. */
export interface UndeliveredAnswer {
  command: string;
  ok: boolean;
  error: string | null;
}

/** What each change is, and what became of it when it went through. */
const changes: Record<string, { what: string; done: string }> = {
  add_word: { what: "adding a word", done: "the word was added" },
  update_word: { what: "changing a word", done: "the word was changed" },
  delete_word: { what: "deleting a word", done: "the word was deleted" },
  toggle_topic: { what: "switching a topic", done: "the topic was switched" },
  rename_topic: { what: "renaming a topic", done: "the topic was renamed" },
  delete_topic: { what: "deleting a topic", done: "the topic was deleted" },
  update_settings: { what: "saving the settings", done: "the settings were saved" },
  update_preferences: { what: "saving the preferences", done: "the preferences were saved" },
  set_autostart: { what: "changing start at sign-in", done: "start at sign-in was changed" },
  set_word_known: { what: "changing a known word", done: "the known word was changed" },
  set_topic_language: { what: "setting a topic's language", done: "the topic's language was set" },
  grade_word: { what: "grading a word", done: "the word was graded" },
  undo_grade: { what: "taking back a grade", done: "the grade was taken back" },
  restore_backup: { what: "restoring a backup", done: "the backup was restored" },
  login: { what: "signing in", done: "you are signed in" },
  logout: { what: "signing out", done: "you are signed out" },
};

/** Tells the user what became of one answer, when it is one they would miss. */
export function tellUndelivered({ command, ok, error }: UndeliveredAnswer) {
  if (command === "export_words") {
    // The list never reached a file: nothing was lost but the file itself.
    if (ok) toast.warning("Your last export was not saved to a file: export the words again");
    else toast.error(`Your last export failed: ${error ?? "no reason given"}`);
    return;
  }
  const change = changes[command];
  if (!change) return;
  if (ok) {
    toast.success(`Your last change was saved: ${change.done}`);
    return;
  }
  const text = `Your last change failed (${change.what})`;
  toast.error(error ? `${text}: ${error}` : text);
  console.error(`${text}:`, error);
}

/**
 * Changes whose answer came after the window that asked had gone are told when the main
 * window is back: as the page starts, and whenever the program keeps another.
 */
export function useUndeliveredAnswers() {
  const take = useCallback(() => {
    invoke<UndeliveredAnswer[] | null>("take_undelivered_answers")
      .then((answers) => (answers ?? []).forEach(tellUndelivered))
      .catch((error) => console.error("Failed to take the answers kept for this window:", error));
  }, []);
  useEffect(take, [take]);
  useShellEvent("undelivered-answers", take);
}
