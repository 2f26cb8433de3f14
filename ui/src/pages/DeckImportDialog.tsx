import { useCallback, useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { Link } from "react-router-dom";
import { Button, Modal } from "../components";
import { useShellEvent } from "../app/hooks";
import { invoke } from "../shell";
import type { DeckImportProgress, DeckImportSummary, DeckPreview, FieldChoice, Readings } from "./records";
import { deckMessages, defaultFields, fieldLabel, fileName, importedAside, importedInWords } from "./deckImport";
import { defineMessages, useIntl } from "../i18n";
import { isolate } from "../i18n/formats";
import { coreRefusal } from "../i18n/refusals";
import { fieldMessages } from "./EditWordDialog";

const m = defineMessages({
  title: { id: "deck.title", defaultMessage: "Import {file}", description: "The deck import dialog's title; file is the package's file name" },
  fitSuggestion: { id: "deck.fitSuggestion", defaultMessage: "The deck brought its review history: the memory model can now be fitted to your grades on the <link>Progress page</link>.", description: "After a deck with history is imported: where to fit the memory model" },
  close: { id: "deck.close", defaultMessage: "Close", description: "Button: closes the deck import dialog once the import is done" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
  run: { id: "deck.run", defaultMessage: "Import", description: "Button: imports the chosen decks" },
  progress: { id: "deck.progress", defaultMessage: "Importing {deck}: {done, number} of {total, plural, one {# note} other {# notes}}", description: "While a deck is imported; deck is its name" },
  starting: { id: "deck.starting", defaultMessage: "Importing...", description: "While the import starts, before its first progress" },
  progressName: { id: "deck.progressName", defaultMessage: "Import progress", description: "Accessible name of the import's progress bar" },
  cancelling: { id: "deck.cancelling", defaultMessage: "Cancelling...", description: "While the import is being cancelled" },
  reading: { id: "deck.reading", defaultMessage: "Reading the deck...", description: "While the package is read for its preview" },
  decks: { id: "deck.decks", defaultMessage: "Decks", description: "Heading of the list of the package's decks, each with a tick box" },
  deckCounts: { id: "deck.deckCountsInBook", defaultMessage: "{notes, plural, one {# note} other {# notes}}, {withHistory, number} with history, {present, plural, one {# already in your word book} other {# already in your word book}}", description: "Under a deck's name: its notes, how many have a review history, how many the word book has already" },
  wordField: { id: "deck.wordField", defaultMessage: "Word field of {type}", description: "Accessible name of the choice of the field holding the word; type is the note type's name" },
  meaningField: { id: "deck.meaningField", defaultMessage: "Meaning field of {type}", description: "Accessible name of the choice of the field holding the meaning; type is the note type's name" },
  nothing: { id: "deck.nothing", defaultMessage: "Nothing", description: "Choice of the meaning field: no field, the words come without a meaning" },
  noDeck: { id: "deck.noDeck", defaultMessage: "No deck chosen.", description: "When every deck is unticked" },
  typePreview: { id: "deck.typePreview", defaultMessage: "Words from {type}", description: "Accessible name of the table of the first words a note type gives; type is the note type's name" },
  typeHeading: { id: "deck.typeHeading", defaultMessage: "{type} ({count, plural, one {# note} other {# notes}})", description: "Heading of a note type's choices: its name and how many notes the package has of it" },
  leaveOut: { id: "deck.leaveOut", defaultMessage: "Don't import these notes", description: "Tick box under a note type: none of its notes is imported" },
  readings: { id: "deck.readings", defaultMessage: "Readings", description: "Label of the choice of what becomes of Japanese readings (furigana) written over or after a word" },
  readingsAfter: { id: "deck.readingsAfter", defaultMessage: "After the word, in parentheses", description: "Choice of Readings: 東京（とうきょう）" },
  readingsLeftOut: { id: "deck.readingsLeftOut", defaultMessage: "Left out", description: "Choice of Readings: only the word, 東京" },
  noType: { id: "deck.noType", defaultMessage: "No note type chosen.", description: "When the notes of every note type are left out" },
  cancelled: { id: "deck.cancelled", defaultMessage: "The import was cancelled: nothing was added.", description: "After the user cancelled an import, which took back every word it had added" },
  askCancel: { id: "deck.askCancel", defaultMessage: "The deck is still being imported. Cancel the import?", description: "When the dialog is closed during an import" },
  keepImporting: { id: "deck.keepImporting", defaultMessage: "Keep importing", description: "Button: the import goes on, the dialog stays" },
  cancelImport: { id: "deck.cancelImport", defaultMessage: "Cancel the import", description: "Button: the import is cancelled and the dialog closes" },
});

// The core's answer to an import or dry run it was asked to stop.
const cancelledText = "The import was cancelled";

interface DeckRequest {
  path: string;
  decks: string[] | null;
  fields: Record<string, FieldChoice> | null;
  readings: Readings;
  leftOutTypes: string[];
}

// The core reads one deck at a time and refuses a second meanwhile: every call from these
// pages waits for the one before it, a dry run left running by a closed dialog included.
let lastCall: Promise<unknown> = Promise.resolve();
function importDeck<T>(request: DeckRequest, dryRun: boolean): Promise<T> {
  const call = lastCall.then(() => invoke<T>("import_deck", {
    path: request.path, dryRun, decks: request.decks, fields: request.fields, readings: request.readings, leftOutTypes: request.leftOutTypes }));
  lastCall = call.catch(() => undefined);
  return call;
}

const sameRequest = (a: DeckRequest | null, b: DeckRequest | null) => JSON.stringify(a) === JSON.stringify(b);

interface DeckImportDialogProps {
  /** The package's path as the file dialog gave it, or null while the dialog is closed. */
  path: string | null;
  onClose: () => void;
  /** After the import, with its answer; the dialog stays to say what was done. */
  onImported: (summary: DeckImportSummary) => void;
}

type Phase = "choosing" | "importing" | "done";

/**
 * A flashcard deck read by its path: which of its decks to bring, which fields are the word
 * and the meaning, a preview of the words, then the import with its progress.
 */
export function DeckImportDialog({ path, onClose, onImported }: DeckImportDialogProps) {
  const [phase, setPhase] = useState<Phase>("choosing");
  const [preview, setPreview] = useState<DeckPreview | null>(null);
  const [previewed, setPreviewed] = useState<DeckRequest | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  // Deck names left out; every deck is brought unless unticked.
  const [leftOut, setLeftOut] = useState<Set<string>>(new Set());
  // Null until the user picks a field: the core's own defaults then hold.
  const [fields, setFields] = useState<Record<string, FieldChoice> | null>(null);
  const [readings, setReadings] = useState<Readings>("after");
  // Note types whose notes are left out.
  const [leftOutTypes, setLeftOutTypes] = useState<Set<string>>(new Set());
  const [progress, setProgress] = useState<DeckImportProgress | null>(null);
  const [summary, setSummary] = useState<DeckImportSummary | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [cancelled, setCancelled] = useState(false);
  // The dialog was closed during an import: it asks, and closes once a cancel is answered.
  const [askingToClose, setAskingToClose] = useState(false);
  const closeWhenDone = useRef(false);
  const ids = useId();
  const intl = useIntl();
  const say = intl.formatMessage;

  const request = useMemo<DeckRequest | null>(() => {
    if (path === null) return null;
    const names = preview?.decks.map((d) => d.name) ?? [];
    const decks = leftOut.size === 0 ? null : names.filter((name) => !leftOut.has(name));
    return { path, decks, fields, readings, leftOutTypes: [...leftOutTypes].sort() };
  }, [path, preview, leftOut, fields, readings, leftOutTypes]);
  const noType = preview !== null && preview.noteTypes.length > 0 && preview.noteTypes.every((t) => leftOutTypes.has(t.name));
  const nothingChosen = request?.decks?.length === 0;

  // One dry run at a time, each reading the whole package: a choice made while one runs is
  // previewed once it ends, only the latest, and answers for earlier choices go.
  const wanted = useRef<DeckRequest | null>(null);
  const running = useRef(false);
  const runPreview = useCallback(() => {
    const asked = wanted.current;
    if (running.current || asked === null) return;
    running.current = true;
    importDeck<DeckPreview>(asked, true)
      .then((answer) => {
        if (wanted.current !== asked) return;
        setPreview(answer);
        setPreviewed(asked);
        setRefusal(null);
      })
      .catch((error) => wanted.current === asked && setRefusal(coreRefusal(error)))
      .finally(() => {
        running.current = false;
        if (wanted.current !== asked) runPreview();
      });
  }, []);

  useEffect(() => {
    if (phase !== "choosing") return;
    // A new answer's deck list makes an equal request; it is not read again.
    if (request !== null && sameRequest(request, wanted.current)) return;
    wanted.current = request === null || nothingChosen ? null : request;
    // A preview read for an earlier choice, or for a dialog now closed, is stopped: the core
    // reads one deck at a time, and the next preview would wait for it to the end.
    if (running.current) invoke("cancel_deck_import").catch(() => undefined);
    runPreview();
  }, [request, nothingChosen, phase, runPreview]);
  const current = previewed !== null && sameRequest(previewed, request);

  useEffect(() => {
    if (path !== null) return;
    wanted.current = null;
    setPhase("choosing");
    setPreview(null);
    setPreviewed(null);
    setRefusal(null);
    setLeftOut(new Set());
    setFields(null);
    setReadings("after");
    setLeftOutTypes(new Set());
    setProgress(null);
    setSummary(null);
    setCancelling(false);
    setCancelled(false);
    setAskingToClose(false);
    closeWhenDone.current = false;
  }, [path]);

  useShellEvent<DeckImportProgress>("deck-import-progress", (payload) => {
    if (phase === "importing") setProgress(payload);
  });

  const run = async () => {
    if (request === null) return;
    setPhase("importing");
    setRefusal(null);
    setCancelled(false);
    setProgress(null);
    try {
      const answer = await importDeck<DeckImportSummary>(request, false);
      setSummary(answer);
      setPhase("done");
      onImported(answer);
    } catch (error) {
      // A cancel the user asked for is no fault: the core has taken back whatever it wrote.
      if (String(error) === cancelledText) {
        setCancelled(true);
      } else {
        setRefusal(coreRefusal(error));
      }
      setPhase("choosing");
    } finally {
      setCancelling(false);
      setAskingToClose(false);
      if (closeWhenDone.current) onClose();
    }
  };

  const cancel = () => {
    setCancelling(true);
    invoke("cancel_deck_import").catch((error) => setRefusal(String(error)));
  };

  const cancelAndClose = () => {
    closeWhenDone.current = true;
    cancel();
  };

  const toggleType = (name: string) => {
    setLeftOutTypes((out) => {
      const next = new Set(out);
      if (!next.delete(name)) next.add(name);
      return next;
    });
  };

  const chooseField = (type: string, key: keyof FieldChoice, index: number) => {
    setFields((chosen) => {
      const all = Object.fromEntries((preview?.noteTypes ?? []).map((t) => [t.name, chosen?.[t.name] ?? defaultFields()]));
      return { ...all, [type]: { ...all[type], [key]: index } };
    });
  };

  const toggleDeck = (name: string) => {
    setLeftOut((out) => {
      const next = new Set(out);
      if (!next.delete(name)) next.add(name);
      return next;
    });
  };

  const importing = phase === "importing";
  const actions = phase === "done" ? (
    <Button type="button" variant="primary" onClick={onClose}>{say(m.close)}</Button>
  ) : importing && askingToClose ? (
    <>
      <Button type="button" styleType="ghost" onClick={() => setAskingToClose(false)} disabled={cancelling}>{say(m.keepImporting)}</Button>
      <Button type="button" variant="primary" isLoading={cancelling} onClick={cancelAndClose}>{say(m.cancelImport)}</Button>
    </>
  ) : (
    <>
      <Button type="button" styleType="ghost" onClick={importing ? cancel : onClose} disabled={cancelling}>{say(m.cancel)}</Button>
      {preview && (
        <Button type="button" variant="primary" isLoading={importing} disabled={!current || nothingChosen || noType}
          onClick={() => void run()}>{say(m.run)}</Button>
      )}
    </>
  );

  const deckCounts = (deck: DeckPreview["decks"][number]) => {
    const counts = say(m.deckCounts, { notes: deck.notes, withHistory: deck.withHistory, present: deck.present });
    return deck.repeated > 0
      ? say(deckMessages.joined, { first: counts, next: say(deckMessages.twice, { count: deck.repeated }) })
      : counts;
  };

  return (
    <Modal isOpen={path !== null} onClose={importing ? () => setAskingToClose(true) : onClose}
      title={say(m.title, { file: path === null ? "" : isolate(intl, fileName(path)) })} actions={actions}>
      <div className="flex flex-col gap-4 text-sm">
        {refusal && <p role="alert" className="alert alert-error">{refusal}</p>}
        {cancelled && <p role="status" className="alert">{say(m.cancelled)}</p>}
        {phase === "done" && summary ? (
          <>
            <p className="font-bold">{importedInWords(summary, intl)}</p>
            {importedAside(summary, intl) && <p>{importedAside(summary, intl)}</p>}
            {summary.withHistory > 0 && (
              <p>{say(m.fitSuggestion, { link: (text: ReactNode[]) => <Link to="/progress" className="link">{text}</Link> })}</p>
            )}
          </>
        ) : importing ? (
          <div className="flex flex-col gap-2">
            <p>{progress ? say(m.progress, { deck: isolate(intl, progress.deck), done: progress.done, total: progress.total }) : say(m.starting)}</p>
            {progress
              ? <progress className="progress progress-primary w-full" aria-label={say(m.progressName)} value={progress.done} max={Math.max(progress.total, 1)} />
              : <progress className="progress progress-primary w-full" aria-label={say(m.progressName)} />}
            {cancelling && <p>{say(m.cancelling)}</p>}
            {askingToClose && !cancelling && <p role="alert" className="alert alert-warning">{say(m.askCancel)}</p>}
          </div>
        ) : !preview ? (
          !refusal && <p>{say(m.reading)}</p>
        ) : (
          <>
            <fieldset className="flex flex-col gap-1">
              <legend className="mb-1 font-bold">{say(m.decks)}</legend>
              <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto">
                {preview.decks.map((deck, i) => (
                  <li key={deck.name}>
                    <label className="flex items-start gap-2">
                      <input type="checkbox" className="checkbox checkbox-sm mt-0.5" checked={!leftOut.has(deck.name)}
                        aria-label={deck.name} aria-describedby={`${ids}-${i}`} onChange={() => toggleDeck(deck.name)} />
                      <span>
                        <span className="font-medium">{deck.name}</span>
                        <span id={`${ids}-${i}`} className="block opacity-80">
                          {deckCounts(deck)}
                        </span>
                      </span>
                    </label>
                  </li>
                ))}
              </ul>
            </fieldset>
            <label className="flex flex-col gap-1">
              <span className="font-bold">{say(m.readings)}</span>
              <select className="select select-bordered select-sm" value={readings}
                onChange={(e) => setReadings(e.target.value as Readings)}>
                <option value="after">{say(m.readingsAfter)}</option>
                <option value="leftOut">{say(m.readingsLeftOut)}</option>
              </select>
            </label>
            {preview.noteTypes.map((type) => {
              const choice = fields?.[type.name] ?? defaultFields();
              const typeLeftOut = leftOutTypes.has(type.name);
              return (
                <fieldset key={type.name} className="flex flex-col gap-2">
                  <legend className="mb-1 font-bold">{say(m.typeHeading, { type: type.name, count: type.notes })}</legend>
                  <label className="flex items-center gap-2">
                    <input type="checkbox" className="checkbox checkbox-sm" checked={typeLeftOut}
                      onChange={() => toggleType(type.name)} />
                    <span>{say(m.leaveOut)}</span>
                  </label>
                  {!typeLeftOut && (
                    <div className="grid grid-cols-2 gap-2">
                      {(["word", "meaning"] as const).map((key) => (
                        <label key={key} className="flex flex-col gap-1">
                          <span>{say(key === "word" ? fieldMessages.word : fieldMessages.meaning)}</span>
                          <select className="select select-bordered select-sm" aria-label={say(key === "word" ? m.wordField : m.meaningField, { type: type.name })}
                            value={Math.min(choice[key], type.fields.length)}
                            onChange={(e) => chooseField(type.name, key, Number(e.target.value))}>
                            {type.fields.map((_, i) => <option key={i} value={i}>{fieldLabel(type, i, intl)}</option>)}
                            {key === "meaning" && <option value={type.fields.length}>{say(m.nothing)}</option>}
                          </select>
                        </label>
                      ))}
                    </div>
                  )}
                  {!typeLeftOut && !nothingChosen && type.preview.length > 0 && (
                    <table className="table table-xs" aria-label={say(m.typePreview, { type: type.name })}>
                      <thead><tr><th>{say(fieldMessages.word)}</th><th>{say(fieldMessages.meaning)}</th><th>{say(fieldMessages.topic)}</th></tr></thead>
                      <tbody>
                        {type.preview.map((w, i) => (
                          <tr key={i}><td>{w.word}</td><td className="whitespace-pre-wrap">{w.meaning}</td><td>{w.topic}</td></tr>
                        ))}
                      </tbody>
                    </table>
                  )}
                </fieldset>
              );
            })}
            {nothingChosen ? <p>{say(m.noDeck)}</p> : noType && <p>{say(m.noType)}</p>}
          </>
        )}
      </div>
    </Modal>
  );
}
