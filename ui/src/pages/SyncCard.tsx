import { useCallback, useEffect, useState, type FormEvent } from "react";
import { toast } from "react-toastify";
import { Button, Input } from "../components";
import { useShellEvent } from "../app/hooks";
import { defineMessages, t, useIntl } from "../i18n";
import { formatMoment, isolate } from "../i18n/formats";
import { coreRefusal } from "../i18n/refusals";
import { invoke } from "../shell";
import type { SyncState } from "./records";

const m = defineMessages({
  title: { id: "sync.title", defaultMessage: "Keep in step through a folder", description: "Card heading in Settings: the word book kept the same on several computers through a folder a sync tool keeps" },
  text: {
    id: "sync.text",
    defaultMessage: "Choose a folder that a sync tool or a cloud drive keeps the same on all your computers. Your words, grades and learning settings are then kept in step with every Quillory that uses it.",
    description: "Below the heading of keeping in step",
  },
  folder: { id: "sync.folder", defaultMessage: "Folder", description: "Label over the path of the folder kept in step through" },
  noFolder: { id: "sync.noFolder", defaultMessage: "No folder chosen: this word book is kept on this computer only.", description: "In place of the folder's path while keeping in step is off" },
  choose: { id: "sync.choose", defaultMessage: "Choose a folder...", description: "Button: opens the system's folder dialog" },
  dialogFailed: { id: "sync.dialogFailed", defaultMessage: "The folder dialog could not be opened", description: "Error toast" },
  name: { id: "sync.name", defaultMessage: "This computer's name", description: "Field: the name other computers see this one by" },
  saveName: { id: "sync.saveName", defaultMessage: "Save Name", description: "Button: stores this computer's name" },
  stop: { id: "sync.stop", defaultMessage: "Stop keeping in step", description: "Button: this computer no longer uses the folder" },
  stopText: { id: "sync.stopText", defaultMessage: "Your word book and the folder stay as they are.", description: "Beside the button that stops keeping in step" },
  upToDate: { id: "sync.upToDate", defaultMessage: "Up to date", description: "Status: everything this computer and the others wrote is in" },
  notUpToDate: { id: "sync.notUpToDate", defaultMessage: "Not up to date yet: changes are on their way.", description: "Status: some changes are still to be written or read" },
  others: { id: "sync.others", defaultMessage: "Other computers", description: "Heading over the list of the other computers seen in the folder" },
  noOthers: { id: "sync.noOthers", defaultMessage: "No other computer has written to this folder yet.", description: "In place of the list of other computers" },
  lastWrite: { id: "sync.lastWrite", defaultMessage: "last wrote {time}", description: "After another computer's name; time is a date and a time of day" },
  unreadable: { id: "sync.unreadable", defaultMessage: "These files could not be read; each is read again when it changes:", description: "Over a list of file names in the folder kept in step" },
  failed: { id: "sync.failed", defaultMessage: "Could not change keeping in step: {reason}", description: "Error toast; reason is why, in the program's words" },
  saved: { id: "settings.saved", defaultMessage: "Saved!", description: "Shown for a moment after saving" },
});

/**
 * Keeping the word book in step with other computers through a folder: the folder chosen in
 * the system's dialog, this computer's name, the others seen there and how things stand. Read
 * again whenever the program says something changed.
 */
export function SyncCard() {
  const intl = useIntl();
  const say = intl.formatMessage;
  const [sync, setSync] = useState<SyncState | null>(null);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);

  const shown = useCallback((state: SyncState, nameToo: boolean) => {
    setSync(state);
    if (nameToo) setName(state.computer.name);
  }, []);
  const load = useCallback((nameToo: boolean) => {
    invoke<SyncState>("get_sync_state")
      .then((state) => shown(state, nameToo))
      .catch((error) => console.error("Failed to load keeping in step:", error));
  }, [shown]);
  useEffect(() => load(true), [load]);
  // The name being typed stays; what the folder says is drawn anew.
  useShellEvent("sync-changed", () => load(false));

  const change = async (folder: string | null, computerName: string | null) => {
    setBusy(true);
    try {
      shown(await invoke<SyncState>("set_sync_folder", { folder, computerName }), true);
      return true;
    } catch (error) {
      toast.error(t(m.failed, { reason: coreRefusal(error) }));
      console.error("Failed to change keeping in step:", error);
      return false;
    } finally {
      setBusy(false);
    }
  };

  const choose = async () => {
    let path: string | null;
    try {
      path = await invoke<string | null>("choose_sync_folder");
    } catch (error) {
      toast.error(t(m.dialogFailed));
      console.error("Failed to choose a folder:", error);
      return;
    }
    if (path !== null) await change(path, name.trim() || null);
  };

  const saveName = async (event: FormEvent) => {
    event.preventDefault();
    if (sync && (await change(sync.folder, name.trim()))) toast.success(t(m.saved), { toastId: "saved-at-once", autoClose: 1500 });
  };

  const others = sync?.computers ?? [];
  const unreadable = sync?.unreadableFiles ?? [];
  return (
    <section className="card bg-base-200 shadow-sm" aria-labelledby="sync-title">
      {/* Long sentences in any language: a run without spaces wraps rather than leaves the card. */}
      <div className="card-body gap-4 break-words p-6">
        <h2 id="sync-title" className="card-title">{say(m.title)}</h2>
        <p className="text-xs opacity-80">{say(m.text)}</p>
        <div className="flex flex-col gap-1">
          <span className="text-sm font-bold">{say(m.folder)}</span>
          {sync?.folder
            ? <span className="break-all font-medium" dir="ltr" data-sync-folder>{sync.folder}</span>
            : <span className="text-sm">{say(m.noFolder)}</span>}
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <Button type="button" variant="primary" disabled={!sync || busy} onClick={() => void choose()}>{say(m.choose)}</Button>
          {sync?.folder && (
            <Button type="button" variant="neutral" styleType="outline" disabled={busy} onClick={() => void change(null, null)}>
              {say(m.stop)}
            </Button>
          )}
        </div>
        {sync?.folder && <p className="text-xs opacity-80">{say(m.stopText)}</p>}
        <form className="flex flex-wrap items-end gap-3" onSubmit={(event) => void saveName(event)}>
          <Input name="computerName" label={say(m.name)} required maxLength={100} value={name} disabled={!sync}
            onChange={(event) => setName(event.target.value)} wrapperClassName="min-w-0 flex-1" className="max-w-none" />
          <Button type="submit" variant="neutral" styleType="outline" disabled={!sync || busy}>{say(m.saveName)}</Button>
        </form>
        {sync?.folder && (
          <>
            {sync.problem !== null
              // Why it is paused (the folder is gone) or cannot write: the program's words, in the learner's.
              ? <div role="alert" className="alert alert-warning text-sm">{coreRefusal(sync.problem)}</div>
              : <p role="status" className={`text-sm font-medium ${sync.upToDate ? "text-success" : ""}`}>
                  {say(sync.upToDate ? m.upToDate : m.notUpToDate)}
                </p>}
            <div className="flex flex-col gap-1">
              <h3 className="text-sm font-bold">{say(m.others)}</h3>
              {others.length === 0
                ? <p className="text-sm">{say(m.noOthers)}</p>
                : (
                  <ul className="flex flex-col gap-1 text-sm" aria-label={say(m.others)}>
                    {others.map((other) => (
                      <li key={other.id}>
                        <span className="font-medium">{isolate(intl, other.name)}</span>{" · "}
                        <span>{say(m.lastWrite, { time: formatMoment(intl, other.lastWrite) })}</span>
                      </li>
                    ))}
                  </ul>
                )}
            </div>
            {unreadable.length > 0 && (
              <div className="flex flex-col gap-1 text-sm">
                <p>{say(m.unreadable)}</p>
                <ul className="list-inside list-disc" aria-label={say(m.unreadable)}>
                  {unreadable.map((file) => (
                    <li key={file.file} dir="auto"><span className="break-all font-mono" dir="ltr">{file.file}</span></li>
                  ))}
                </ul>
              </div>
            )}
          </>
        )}
      </div>
    </section>
  );
}
