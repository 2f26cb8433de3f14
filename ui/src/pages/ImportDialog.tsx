import { useCallback, useEffect, useRef, useState } from "react";
import { Button, Modal } from "../components";
import { useSettled } from "../app/hooks";
import { invoke } from "../shell";
import type { ImportSummary, Topic } from "./records";
import { tooLong } from "./textBounds";

const fromFile = "";
const newTopic = "\u0000new";
// A new topic's name is previewed once typing pauses: each preview reads the whole list.
const nameDelayMs = 300;
// More new topics than a list of topics usually brings: likely a third column of something else.
const mostNewTopics = 100;
const count = new Intl.NumberFormat("en-US");

/** The warning for a list that would create `newTopics` topics, or null when that is as usual. */
export function manyTopicsWarning(newTopics: number | undefined): string | null {
  if (newTopics === undefined || newTopics <= mostNewTopics) return null;
  return `This list would create ${count.format(newTopics)} topics: is the third column a topic?`;
}

interface ImportDialogProps {
  /** The decoded file, or null while the dialog is closed. */
  text: string | null;
  fileName: string;
  topics: Topic[];
  onClose: () => void;
  /** After a real import, with its answer. */
  onImported: (summary: ImportSummary) => void;
  onFailed: (error: unknown) => void;
}

/** The preview of a list file: counts, problems and the first words, and where they go. */
export function ImportDialog({ text, fileName, topics, onClose, onImported, onFailed }: ImportDialogProps) {
  const [choice, setChoice] = useState(fromFile);
  const [newName, setNewName] = useState("");
  const settledName = useSettled(newName.trim(), nameDelayMs);
  const [summary, setSummary] = useState<ImportSummary | null>(null);
  const [importing, setImporting] = useState(false);

  const topic = choice === fromFile ? null : choice === newTopic ? settledName || null : choice;
  // "New topic..." with no name yet would import into the file's topics instead.
  const nameMissing = choice === newTopic && (newName.trim() === "" || newName.trim() !== settledName);
  // A name the core would refuse is said here and never sent.
  const nameRefused = choice === newTopic ? tooLong({ topic: newName.trim() }) : null;

  // One dry run at a time, each reading the whole list: a choice made while one runs is
  // previewed once it ends, only the latest such choice, and answers for earlier ones go.
  const wanted = useRef<{ text: string; topic: string | null } | null>(null);
  const running = useRef(false);
  const [previewed, setPreviewed] = useState<{ text: string; topic: string | null } | null>(null);
  const preview = useCallback(() => {
    const asked = wanted.current;
    if (running.current || asked === null) return;
    running.current = true;
    invoke<ImportSummary>("import_words", { text: asked.text, topic: asked.topic, dryRun: true })
      .then((answer) => {
        if (wanted.current !== asked) return;
        setSummary(answer);
        setPreviewed(asked);
      })
      .catch((error) => wanted.current === asked && onFailed(error))
      .finally(() => {
        running.current = false;
        if (wanted.current !== asked) preview();
      });
  }, [onFailed]);

  useEffect(() => {
    // A dry run for every choice: duplicates depend on the topic the words go to.
    wanted.current = text === null || nameRefused ? null : { text, topic };
    preview();
  }, [text, topic, nameRefused, preview]);
  // The counts shown are for the choice made; until its preview comes, nothing is imported.
  const current = previewed !== null && previewed.text === text && previewed.topic === topic;

  useEffect(() => {
    if (text === null) {
      setChoice(fromFile);
      setNewName("");
      setSummary(null);
      setPreviewed(null);
    }
  }, [text]);

  const run = async () => {
    setImporting(true);
    try {
      onImported(await invoke<ImportSummary>("import_words", { text, topic, dryRun: false }));
    } catch (error) {
      onFailed(error);
    } finally {
      setImporting(false);
    }
  };

  const words = summary?.imported ?? 0;
  const warning = manyTopicsWarning(summary?.newTopics);
  return (
    <Modal isOpen={text !== null} onClose={onClose} title={`Import words from ${fileName}`}
      actions={
        <>
          <Button type="button" styleType="ghost" onClick={onClose} disabled={importing}>Cancel</Button>
          <Button type="button" variant="primary" isLoading={importing} disabled={!summary || !current || words === 0 || nameMissing || nameRefused !== null}
            onClick={() => void run()}>{`Import ${words} words`}</Button>
        </>
      }>
      {!summary ? (
        <p>Reading the file...</p>
      ) : (
        <div className="flex flex-col gap-4 text-sm">
          <p>
            {`${summary.lines} lines: ${summary.imported} new words, ${summary.duplicates} duplicates, ${summary.problems.length}${summary.problems.length === 100 ? "+" : ""} problems.`}
          </p>
          {warning && <p role="alert" className="alert alert-warning">{warning}</p>}
          <label className="flex flex-col gap-1">
            <span className="font-bold">Topic</span>
            <select className="select select-bordered select-sm" value={choice} onChange={(e) => setChoice(e.target.value)}
              aria-label="Topic for the imported words">
              <option value={fromFile}>From the file</option>
              {/* Only while open: a book of many topics would otherwise fill the page with options. */}
              {text !== null && topics.map((t) => <option key={t.id} value={t.topic}>{t.topic}</option>)}
              <option value={newTopic}>New topic...</option>
            </select>
          </label>
          {choice === newTopic && (
            <input className="input input-bordered input-sm" placeholder="New topic's name" aria-label="New topic's name"
              value={newName} onChange={(e) => setNewName(e.target.value)} />
          )}
          {nameRefused && <p className="text-error" role="alert">{nameRefused}</p>}
          {summary.preview.length > 0 && (
            <table className="table table-xs">
              <thead><tr><th>Word</th><th>Meaning</th><th>Topic</th></tr></thead>
              <tbody>
                {summary.preview.map((w, i) => (
                  <tr key={i}><td>{w.word}</td><td className="whitespace-pre-wrap">{w.meaning}</td><td>{w.topic}</td></tr>
                ))}
              </tbody>
            </table>
          )}
          {summary.problems.length > 0 && (
            <div>
              <p className="font-bold">Problems</p>
              <ul className="max-h-32 overflow-y-auto">
                {summary.problems.map((p, i) => "line" in p
                  ? <li key={i}>{`Line ${p.line}: ${p.reason}`}</li>
                  : <li key={`word-${p.wordId}`}>{p.reason}</li>)}
              </ul>
            </div>
          )}
        </div>
      )}
    </Modal>
  );
}
