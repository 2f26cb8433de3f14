import { useEffect, useState } from "react";
import { AlertTriangle } from "lucide-react";
import { toast } from "react-toastify";
import { Button } from "../components";
import { formatDay } from "../i18n/formats";
import { defineMessages, t, useIntl } from "../i18n";
import { invoke } from "../shell";
import { reportFailure } from "./report";

export interface Backup {
  file: string;
  date: string;
  reason: string;
  bytes: number;
}

/** Why the day's backup could not be made, since the newest backup's day (null: none yet). */
export interface BackupProblem {
  since: string | null;
  cause: "disk-full" | "not-a-folder" | "other";
  message: string;
}

/** What "get_word_book_state" answers: whether the book takes changes, its backups, and a backup that failed. */
export interface WordBookState {
  state: "sound" | "damaged" | "read-only" | "full";
  message: string | null;
  backups: Backup[];
  backupProblem: BackupProblem | null;
}

const m = defineMessages({
  restored: { id: "book.restored", defaultMessage: "The backup of {date} is restored", description: "Toast after a backup was restored; date is the backup's day" },
  restoreRefused: { id: "book.restoreRefused", defaultMessage: "The backup was not restored: {reason}", description: "Error toast; reason is the program's own words for why" },
  damaged: { id: "book.damaged", defaultMessage: "The word book is damaged", description: "Notice title: the word book's file is damaged" },
  readOnly: { id: "book.readOnly", defaultMessage: "The word book is read-only", description: "Notice title: the word book's file cannot be written" },
  damagedText: { id: "book.damagedText", defaultMessage: "Nothing can be changed until a backup is restored. The damaged file is kept beside it, never deleted.", description: "Notice text for a damaged word book" },
  noBackup: { id: "book.noBackup", defaultMessage: "There is no backup yet; the words that can be read can still be exported.", description: "Notice text when no backup exists" },
  restore: { id: "book.restore", defaultMessage: "Restore the backup of {date}", description: "Button; date is the backup's day" },
  readOnlyText: { id: "book.readOnlyText", defaultMessage: "Make the file and its folder writable, then start Quillory again.", description: "Notice text for a read-only word book" },
  full: { id: "book.full", defaultMessage: "The disk is full", description: "Notice title: the word book cannot take changes for want of room on its disk" },
  fullText: { id: "book.fullText", defaultMessage: "Free some space on the disk that holds the word book, then start Quillory again.", description: "Notice text for a word book on a full disk" },
  backupSince: { id: "book.backupSince", defaultMessage: "No backup could be made since {date}: {reason}", description: "Warning on the main page; date is the newest backup's day, reason why the backups fail" },
  backupNever: { id: "book.backupNever", defaultMessage: "No backup could be made yet: {reason}", description: "Warning on the main page when there is no backup at all; reason why the backups fail" },
  backupFull: { id: "book.backupFull", defaultMessage: "the disk is full", description: "Why no backup could be made, after a colon" },
  backupNotAFolder: { id: "book.backupNotAFolder", defaultMessage: "the backup folder is a file, not a folder", description: "Why no backup could be made, after a colon" },
});

/** Reloads the window's pages; an object so tests can stand in for it. */
export const pageReload = { run: () => window.location.reload() };

/** How many of the newest backups the notice offers. */
const offered = 3;

/**
 * A book that takes no changes says so above every page, with the way out: a damaged one offers
 * its newest backups, a read-only one or one on a full disk what to change. A day's backup that
 * could not be made is said there too, since when and why, until one is made.
 */
export function WordBookNotice() {
  const intl = useIntl();
  const [book, setBook] = useState<WordBookState | null>(null);
  const [restoring, setRestoring] = useState<string | null>(null);

  useEffect(() => {
    invoke<WordBookState>("get_word_book_state")
      .then(setBook)
      .catch((error) => console.error("Failed to check the word book:", error));
  }, []);

  if (!book) return null;

  const restore = async (backup: Backup) => {
    setRestoring(backup.file);
    try {
      await invoke("restore_backup", { file: backup.file });
      toast.success(t(m.restored, { date: formatDay(intl, backup.date) }));
      // Every page reads the restored book afresh.
      pageReload.run();
    } catch (error) {
      reportFailure(t(m.restoreRefused, { reason: String(error) }), error);
      setRestoring(null);
    }
  };

  const problem = book.backupProblem;
  const backupNotice = problem && (
    <div role="alert" className="alert alert-warning mb-4 flex flex-col items-start gap-2 text-start">
      <div className="flex items-center gap-2 font-bold">
        <AlertTriangle size={18} />
        {intl.formatMessage(problem.since === null ? m.backupNever : m.backupSince, {
          date: problem.since === null ? "" : formatDay(intl, problem.since),
          reason: problem.cause === "disk-full" ? intl.formatMessage(m.backupFull)
            : problem.cause === "not-a-folder" ? intl.formatMessage(m.backupNotAFolder) : problem.message,
        })}
      </div>
      {problem.cause !== "other" && <p className="text-sm">{problem.message}</p>}
    </div>
  );
  if (book.state === "sound") return backupNotice ?? null;

  const damaged = book.state === "damaged";
  const title = damaged ? m.damaged : book.state === "full" ? m.full : m.readOnly;
  return (
    <>
      <div role="alert" className="alert alert-error mb-4 flex flex-col items-start gap-2 text-start">
        <div className="flex items-center gap-2 font-bold">
          <AlertTriangle size={18} />
          {intl.formatMessage(title)}
        </div>
        <p className="text-sm">{book.message}</p>
        {damaged ? (
          <>
            <p className="text-sm">{intl.formatMessage(m.damagedText)}</p>
            {book.backups.length === 0 ? (
              <p className="text-sm">{intl.formatMessage(m.noBackup)}</p>
            ) : (
              <div className="flex flex-wrap gap-2">
                {book.backups.slice(0, offered).map((backup) => (
                  <Button key={backup.file} type="button" size="sm" variant="neutral" isLoading={restoring !== null}
                    onClick={() => void restore(backup)}>
                    {intl.formatMessage(m.restore, { date: formatDay(intl, backup.date) })}
                  </Button>
                ))}
              </div>
            )}
          </>
        ) : (
          <p className="text-sm">{intl.formatMessage(book.state === "full" ? m.fullText : m.readOnlyText)}</p>
        )}
      </div>
      {backupNotice}
    </>
  );
}
