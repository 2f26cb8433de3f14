import { useEffect, useState } from "react";
import { AlertTriangle } from "lucide-react";
import { toast } from "react-toastify";
import { Button } from "../components";
import { invoke } from "../shell";
import { reportFailure } from "./report";

export interface Backup {
  file: string;
  date: string;
  reason: string;
  bytes: number;
}

/** What "get_word_book_state" answers: whether the book takes changes, and its backups. */
export interface WordBookState {
  state: "sound" | "damaged" | "read-only";
  message: string | null;
  backups: Backup[];
}

/** Reloads the window's pages; an object so tests can stand in for it. */
export const pageReload = { run: () => window.location.reload() };

/** How many of the newest backups the notice offers. */
const offered = 3;

/**
 * A book that takes no changes says so above every page, with the way out: a damaged one offers
 * its newest backups, a read-only one what to change.
 */
export function WordBookNotice() {
  const [book, setBook] = useState<WordBookState | null>(null);
  const [restoring, setRestoring] = useState<string | null>(null);

  useEffect(() => {
    invoke<WordBookState>("get_word_book_state")
      .then(setBook)
      .catch((error) => console.error("Failed to check the word book:", error));
  }, []);

  if (!book || book.state === "sound") return null;

  const restore = async (backup: Backup) => {
    setRestoring(backup.file);
    try {
      await invoke("restore_backup", { file: backup.file });
      toast.success(`The backup of ${backup.date} is restored`);
      // Every page reads the restored book afresh.
      pageReload.run();
    } catch (error) {
      reportFailure("Failed to restore the backup", error);
      setRestoring(null);
    }
  };

  const damaged = book.state === "damaged";
  return (
    <div role="alert" className="alert alert-error mb-4 flex flex-col items-start gap-2 text-left">
      <div className="flex items-center gap-2 font-bold">
        <AlertTriangle size={18} />
        {damaged ? "The word book is damaged" : "The word book is read-only"}
      </div>
      <p className="text-sm">{book.message}</p>
      {damaged ? (
        <>
          <p className="text-sm">
            Nothing can be changed until a backup is restored. The damaged file is kept beside it, never deleted.
          </p>
          {book.backups.length === 0 ? (
            <p className="text-sm">There is no backup yet; the words that can be read can still be exported.</p>
          ) : (
            <div className="flex flex-wrap gap-2">
              {book.backups.slice(0, offered).map((backup) => (
                <Button key={backup.file} type="button" size="sm" variant="neutral" isLoading={restoring !== null}
                  onClick={() => void restore(backup)}>
                  {`Restore the backup of ${backup.date}`}
                </Button>
              ))}
            </div>
          )}
        </>
      ) : (
        <p className="text-sm">Make the file and its folder writable, then start Quillory again.</p>
      )}
    </div>
  );
}
