import { useCallback, useEffect } from "react";
import { toast } from "react-toastify";
import { invoke } from "../shell";
import type { MessageDescriptor } from "react-intl";
import { defineMessages, t, useLanguageReady } from "../i18n";
import { useShellEvent } from "./hooks";

/** An answer the window that asked never saw: it closed, or its process ended, first. */
export interface UndeliveredAnswer {
  command: string;
  ok: boolean;
  error: string | null;
}

const m = defineMessages({
  saved: { id: "kept.saved", defaultMessage: "Your last change was saved: {done}", description: "Toast in the main window for a change whose window closed before its answer came; done says what was done" },
  failed: { id: "kept.failed", defaultMessage: "Your last change failed ({what})", description: "Error toast in the main window for a change whose window closed before its answer came; what says which change" },
  failedWhy: { id: "kept.failedWhy", defaultMessage: "Your last change failed ({what}): {reason}", description: "As kept.failed, with the reason in the program's own words" },
  exportUnsaved: { id: "kept.exportUnsaved", defaultMessage: "Your last export was not saved to a file: export the words again", description: "Toast: an export whose window closed before the list reached a file" },
  exportFailed: { id: "kept.exportFailed", defaultMessage: "Your last export failed: {reason}", description: "Error toast: an export whose window closed before its answer came; reason is the program's own words" },
  noReason: { id: "kept.noReason", defaultMessage: "no reason given", description: "In place of a failure's reason when there is none" },
  addWordWhat: { id: "kept.what.addWord", defaultMessage: "adding a word", description: "Which change failed, after \"Your last change failed\"" },
  addWordDone: { id: "kept.done.addWord", defaultMessage: "the word was added", description: "What was done, after \"Your last change was saved:\"" },
  updateWordWhat: { id: "kept.what.updateWord", defaultMessage: "changing a word", description: "Which change failed, after \"Your last change failed\"" },
  updateWordDone: { id: "kept.done.updateWord", defaultMessage: "the word was changed", description: "What was done, after \"Your last change was saved:\"" },
  deleteWordWhat: { id: "kept.what.deleteWord", defaultMessage: "deleting a word", description: "Which change failed, after \"Your last change failed\"" },
  deleteWordDone: { id: "kept.done.deleteWord", defaultMessage: "the word was deleted", description: "What was done, after \"Your last change was saved:\"" },
  toggleTopicWhat: { id: "kept.what.toggleTopic", defaultMessage: "switching a topic", description: "Which change failed, after \"Your last change failed\"" },
  toggleTopicDone: { id: "kept.done.toggleTopic", defaultMessage: "the topic was switched", description: "What was done, after \"Your last change was saved:\"" },
  renameTopicWhat: { id: "kept.what.renameTopic", defaultMessage: "renaming a topic", description: "Which change failed, after \"Your last change failed\"" },
  renameTopicDone: { id: "kept.done.renameTopic", defaultMessage: "the topic was renamed", description: "What was done, after \"Your last change was saved:\"" },
  deleteTopicWhat: { id: "kept.what.deleteTopic", defaultMessage: "deleting a topic", description: "Which change failed, after \"Your last change failed\"" },
  deleteTopicDone: { id: "kept.done.deleteTopic", defaultMessage: "the topic was deleted", description: "What was done, after \"Your last change was saved:\"" },
  updateSettingsWhat: { id: "kept.what.updateSettings", defaultMessage: "saving the settings", description: "Which change failed, after \"Your last change failed\"" },
  updateSettingsDone: { id: "kept.done.updateSettings", defaultMessage: "the settings were saved", description: "What was done, after \"Your last change was saved:\"" },
  updatePreferencesWhat: { id: "kept.what.updatePreferences", defaultMessage: "saving the preferences", description: "Which change failed, after \"Your last change failed\"" },
  updatePreferencesDone: { id: "kept.done.updatePreferences", defaultMessage: "the preferences were saved", description: "What was done, after \"Your last change was saved:\"" },
  setAutostartWhat: { id: "kept.what.setAutostart", defaultMessage: "changing start at sign-in", description: "Which change failed, after \"Your last change failed\"" },
  setAutostartDone: { id: "kept.done.setAutostart", defaultMessage: "start at sign-in was changed", description: "What was done, after \"Your last change was saved:\"" },
  setWordKnownWhat: { id: "kept.what.setWordKnown", defaultMessage: "changing a known word", description: "Which change failed, after \"Your last change failed\"" },
  setWordKnownDone: { id: "kept.done.setWordKnown", defaultMessage: "the known word was changed", description: "What was done, after \"Your last change was saved:\"" },
  setTopicLanguageWhat: { id: "kept.what.setTopicLanguage", defaultMessage: "setting a topic's language", description: "Which change failed, after \"Your last change failed\"" },
  setTopicLanguageDone: { id: "kept.done.setTopicLanguage", defaultMessage: "the topic's language was set", description: "What was done, after \"Your last change was saved:\"" },
  gradeWordWhat: { id: "kept.what.gradeWord", defaultMessage: "grading a word", description: "Which change failed, after \"Your last change failed\"" },
  gradeWordDone: { id: "kept.done.gradeWord", defaultMessage: "the word was graded", description: "What was done, after \"Your last change was saved:\"" },
  undoGradeWhat: { id: "kept.what.undoGrade", defaultMessage: "taking back a grade", description: "Which change failed, after \"Your last change failed\"" },
  undoGradeDone: { id: "kept.done.undoGrade", defaultMessage: "the grade was taken back", description: "What was done, after \"Your last change was saved:\"" },
  restoreBackupWhat: { id: "kept.what.restoreBackup", defaultMessage: "restoring a backup", description: "Which change failed, after \"Your last change failed\"" },
  restoreBackupDone: { id: "kept.done.restoreBackup", defaultMessage: "the backup was restored", description: "What was done, after \"Your last change was saved:\"" },
  loginWhat: { id: "kept.what.login", defaultMessage: "signing in", description: "Which change failed, after \"Your last change failed\"" },
  loginDone: { id: "kept.done.login", defaultMessage: "you are signed in", description: "What was done, after \"Your last change was saved:\"" },
  logoutWhat: { id: "kept.what.logout", defaultMessage: "signing out", description: "Which change failed, after \"Your last change failed\"" },
  logoutDone: { id: "kept.done.logout", defaultMessage: "you are signed out", description: "What was done, after \"Your last change was saved:\"" },
});

/** What each change is, and what became of it when it went through. */
const changes: Record<string, { what: MessageDescriptor; done: MessageDescriptor }> = {
  add_word: { what: m.addWordWhat, done: m.addWordDone },
  update_word: { what: m.updateWordWhat, done: m.updateWordDone },
  delete_word: { what: m.deleteWordWhat, done: m.deleteWordDone },
  toggle_topic: { what: m.toggleTopicWhat, done: m.toggleTopicDone },
  rename_topic: { what: m.renameTopicWhat, done: m.renameTopicDone },
  delete_topic: { what: m.deleteTopicWhat, done: m.deleteTopicDone },
  update_settings: { what: m.updateSettingsWhat, done: m.updateSettingsDone },
  update_preferences: { what: m.updatePreferencesWhat, done: m.updatePreferencesDone },
  set_autostart: { what: m.setAutostartWhat, done: m.setAutostartDone },
  set_word_known: { what: m.setWordKnownWhat, done: m.setWordKnownDone },
  set_topic_language: { what: m.setTopicLanguageWhat, done: m.setTopicLanguageDone },
  grade_word: { what: m.gradeWordWhat, done: m.gradeWordDone },
  undo_grade: { what: m.undoGradeWhat, done: m.undoGradeDone },
  restore_backup: { what: m.restoreBackupWhat, done: m.restoreBackupDone },
  login: { what: m.loginWhat, done: m.loginDone },
  logout: { what: m.logoutWhat, done: m.logoutDone },
};

/** Tells the user what became of one answer, when it is one they would miss. */
export function tellUndelivered({ command, ok, error }: UndeliveredAnswer) {
  if (command === "export_words") {
    // The list never reached a file: nothing was lost but the file itself.
    if (ok) toast.warning(t(m.exportUnsaved));
    else toast.error(t(m.exportFailed, { reason: error ?? t(m.noReason) }));
    return;
  }
  const change = changes[command];
  if (!change) return;
  if (ok) {
    toast.success(t(m.saved, { done: t(change.done) }));
    return;
  }
  const what = t(change.what);
  const text = t(m.failed, { what });
  toast.error(error ? t(m.failedWhy, { what, reason: error }) : text);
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
  // Said in the user's language: taken once its catalogue is in.
  const ready = useLanguageReady();
  useEffect(() => {
    if (ready) take();
  }, [ready, take]);
  useShellEvent("undelivered-answers", take);
}
