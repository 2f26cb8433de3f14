import { useCallback, useEffect, useRef, useState } from "react";
import { Button, Modal } from "../components";
import { useSettled } from "../app/hooks";
import { defineMessages, t, useIntl } from "../i18n";
import { formatCount, isolate } from "../i18n/formats";
import { invoke } from "../shell";
import { fieldMessages } from "./EditWordDialog";
import type { ImportSummary, Topic } from "./records";
import { tooLong } from "./textBounds";

const fromFile = "";
const newTopic = "\u0000new";
// A new topic's name is previewed once typing pauses: each preview reads the whole list.
const nameDelayMs = 300;
// More new topics than a list of topics usually brings: likely a third column of something else.
const mostNewTopics = 100;

const m = defineMessages({
  manyTopics: { id: "import.manyTopics", defaultMessage: "This list would create {count, number} topics: is the third column a topic?", description: "Warning for a list of unusually many topics" },
  title: { id: "import.title", defaultMessage: "Import words from {file}", description: "The import dialog's title" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
  run: { id: "import.run", defaultMessage: "Import {count} words", description: "Button: imports the new words of the list" },
  reading: { id: "import.reading", defaultMessage: "Reading the file...", description: "While the list is previewed" },
  summary: {
    id: "import.summary",
    defaultMessage: "{lines, plural, one {# line} other {# lines}}: {imported, plural, one {# new word} other {# new words}}, {duplicates, plural, one {# duplicate} other {# duplicates}}, {problemCount, plural, one {{problems} problem} other {{problems} problems}}.",
    description: "The preview's counts; problems is problemCount as a number, which may read 100+",
  },
  topic: { id: "import.topic", defaultMessage: "Topic", description: "Select: where the imported words go" },
  topicName: { id: "import.topicName", defaultMessage: "Topic for the imported words", description: "Accessible name of the topic select" },
  fromFile: { id: "import.fromFile", defaultMessage: "From the file", description: "Topic choice: each word's topic as the list's third column says" },
  newTopic: { id: "import.newTopic", defaultMessage: "New topic...", description: "Topic choice: a new topic, named below" },
  newTopicName: { id: "import.newTopicName", defaultMessage: "New topic's name", description: "Placeholder and accessible name of the new topic's field" },
  problems: { id: "import.problems", defaultMessage: "Problems", description: "Heading of the list of lines left out" },
  line: { id: "import.line", defaultMessage: "Line {line}: {reason}", description: "A line left out; reason is the program's own words" },
});

/** The warning for a list that would create `newTopics` topics, or null when that is as usual. */
export function manyTopicsWarning(newTopics: number | undefined): string | null {
  if (newTopics === undefined || newTopics <= mostNewTopics) return null;
  return t(m.manyTopics, { count: newTopics });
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
  const intl = useIntl();
  const say = intl.formatMessage;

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
    <Modal isOpen={text !== null} onClose={onClose} title={say(m.title, { file: isolate(intl, fileName) })}
      actions={
        <>
          <Button type="button" styleType="ghost" onClick={onClose} disabled={importing}>{say(m.cancel)}</Button>
          <Button type="button" variant="primary" isLoading={importing} disabled={!summary || !current || words === 0 || nameMissing || nameRefused !== null}
            onClick={() => void run()}>{say(m.run, { count: words })}</Button>
        </>
      }>
      {!summary ? (
        <p>{say(m.reading)}</p>
      ) : (
        <div className="flex flex-col gap-4 text-sm">
          <p>
            {say(m.summary, {
              lines: summary.lines, imported: summary.imported, duplicates: summary.duplicates,
              // The program lists at most 100 problems.
              problems: `${formatCount(intl, summary.problems.length)}${summary.problems.length === 100 ? "+" : ""}`,
              problemCount: summary.problems.length,
            })}
          </p>
          {warning && <p role="alert" className="alert alert-warning">{warning}</p>}
          <label className="flex flex-col gap-1">
            <span className="font-bold">{say(m.topic)}</span>
            <select className="select select-bordered select-sm" value={choice} onChange={(e) => setChoice(e.target.value)}
              aria-label={say(m.topicName)}>
              <option value={fromFile}>{say(m.fromFile)}</option>
              {/* Only while open: a book of many topics would otherwise fill the page with options. */}
              {text !== null && topics.map((t) => <option key={t.id} value={t.topic}>{t.topic}</option>)}
              <option value={newTopic}>{say(m.newTopic)}</option>
            </select>
          </label>
          {choice === newTopic && (
            <input className="input input-bordered input-sm" placeholder={say(m.newTopicName)} aria-label={say(m.newTopicName)} dir="auto"
              value={newName} onChange={(e) => setNewName(e.target.value)} />
          )}
          {nameRefused && <p className="text-error" role="alert">{nameRefused}</p>}
          {summary.preview.length > 0 && (
            <table className="table table-xs">
              <thead><tr><th>{say(fieldMessages.word)}</th><th>{say(fieldMessages.meaning)}</th><th>{say(fieldMessages.topic)}</th></tr></thead>
              <tbody>
                {summary.preview.map((w, i) => (
                  <tr key={i}>
                    <td><span dir="auto">{w.word}</span></td>
                    <td className="whitespace-pre-wrap"><span dir="auto">{w.meaning}</span></td>
                    <td><span dir="auto">{w.topic}</span></td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {summary.problems.length > 0 && (
            <div>
              <p className="font-bold">{say(m.problems)}</p>
              <ul className="max-h-32 overflow-y-auto">
                {summary.problems.map((p, i) => "line" in p
                  ? <li key={i}>{say(m.line, { line: p.line, reason: p.reason })}</li>
                  : <li key={`word-${p.wordId}`}>{p.reason}</li>)}
              </ul>
            </div>
          )}
        </div>
      )}
    </Modal>
  );
}
