import { toast } from "react-toastify";
import { Button } from "../components";
import { reportFailure } from "../app/report";
import { defineMessages, t, useIntl } from "../i18n";
import { formatDay } from "../i18n/formats";
import { coreRefusal } from "../i18n/refusals";
import { invoke } from "../shell";
import type { Grade, WordMemory } from "./records";

/** Learning days start at 04:00: until then, the evening before is still "today". */
export function learningToday(now = new Date()): string {
  const shifted = new Date(now.getTime() - 4 * 3600_000);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${shifted.getFullYear()}-${pad(shifted.getMonth() + 1)}-${pad(shifted.getDate())}`;
}

const m = defineMessages({
  undoFailed: { id: "grade.undoFailed", defaultMessage: "Failed to undo the grade", description: "Error toast" },
  graded: { id: "grade.graded", defaultMessage: "Graded {word}: next on {due}", description: "Toast after grading a word; due is the day it comes back" },
  undo: { id: "grade.undo", defaultMessage: "Undo", description: "Button in the graded toast: takes the grade back" },
  gradeFailed: { id: "grade.failed", defaultMessage: "Failed to grade the word", description: "Error toast" },
});

/** The core's refusal to take back a grade that is gone or no longer its word's latest. */
export const gradeAlreadyTakenBack = "That grade was already taken back";

/** Takes back exactly the grade the toast confirms, named by its log entry and its word. */
function GradedToast({ word, due, grade, close }: { word: string; due: string; grade: { logId: number; id: number }; close: () => void }) {
  const intl = useIntl();
  const undo = async () => {
    close();
    try {
      await invoke("undo_grade", grade);
    } catch (error) {
      if (String(error) === gradeAlreadyTakenBack) {
        toast.info(coreRefusal(error));
      } else {
        reportFailure(t(m.undoFailed), error);
      }
    }
  };
  return (
    <div className="flex items-center justify-between gap-3">
      <span>{intl.formatMessage(m.graded, { word, due: formatDay(intl, due) })}</span>
      <Button type="button" size="sm" styleType="outline" onClick={() => void undo()}>{intl.formatMessage(m.undo)}</Button>
    </div>
  );
}

/** Grades a word and says when it comes back, with a way to take the grade back. */
export async function gradeWord(id: number, word: string, grade: Grade): Promise<WordMemory | null> {
  try {
    const memory = await invoke<WordMemory & { logId: number }>("grade_word", { id, grade, withLogId: true });
    const toastId = `graded-${memory.logId}`;
    toast(<GradedToast word={word} due={memory.due} grade={{ logId: memory.logId, id }} close={() => toast.dismiss(toastId)} />,
      { toastId });
    return memory;
  } catch (error) {
    reportFailure(t(m.gradeFailed), error);
    return null;
  }
}
