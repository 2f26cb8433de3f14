import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { Layers, MoreVertical, Upload } from "lucide-react";
import { toast } from "react-toastify";
import { Button, ConfirmDialog, Input, Modal, Toggle } from "../components";
import { useShellEvent } from "../app/hooks";
import { ReminderNotice } from "../app/ReminderNotice";
import { reportFailure } from "../app/report";
import { defineMessages, t, useIntl } from "../i18n";
import { isolate } from "../i18n/formats";
import { coreRefusal } from "../i18n/refusals";
import { invoke } from "../shell";
import { DeckImportDialog } from "./DeckImportDialog";
import { fieldMessages } from "./EditWordDialog";
import { ImportDialog } from "./ImportDialog";
import { LanguageDialog } from "./speech";
import type { ImportSummary, Topic, WordsPage } from "./records";
import { tooLong } from "./textBounds";
import { decodeWordFile } from "./wordFile";
import { LiveRelearningCount } from "./RelearningCount";

// A typed word takes the direction of its own letters; an empty field keeps the page's, so that
// its example reads as the page's language does.
const autoOnceTyped = (value: string) => (value ? "auto" : undefined);

const m = defineMessages({
  switchOnTitle: { id: "topics.switchOnTitle", defaultMessage: "Switch on {topic}?", description: "Dialog's title after Add a Word made a new topic while every topic is switched off" },
  switchOnText: { id: "topics.switchOnText", defaultMessage: "No topic is switched on, so no reminder comes. Switch on {topic} so that its words come in reminders?", description: "Dialog's text after Add a Word made a new topic while every topic is switched off" },
  switchOn: { id: "topics.switchOn", defaultMessage: "Switch On", description: "Button: switches the new topic on for reminders" },
  notNow: { id: "topics.notNow", defaultMessage: "Not Now", description: "Button: leaves the new topic switched off" },
  countFailed: { id: "topics.countFailed", defaultMessage: "Failed to count the topic's words", description: "Error toast" },
  reminders: { id: "topics.reminders", defaultMessage: "Reminders from {topic}", description: "Accessible name of a topic's switch: its words come in reminders" },
  more: { id: "topics.more", defaultMessage: "More for {topic}", description: "Accessible name of a topic card's menu button" },
  rename: { id: "topics.rename", defaultMessage: "Rename", description: "Menu item and button: renames the topic" },
  language: { id: "topics.language", defaultMessage: "Language...", description: "Menu item: opens the dialog choosing the topic's spoken language" },
  delete: { id: "topics.delete", defaultMessage: "Delete", description: "Menu item and button: deletes the topic" },
  deleteFailed: { id: "topics.deleteFailed", defaultMessage: "Failed to delete topic", description: "Error toast" },
  renameTitle: { id: "topics.renameTitle", defaultMessage: "Rename topic", description: "Title of the rename dialog" },
  name: { id: "topics.name", defaultMessage: "Name", description: "Field: the topic's new name" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
  deleteTitle: { id: "topics.deleteTitle", defaultMessage: "Delete topic", description: "Title of the confirmation" },
  deleteText: { id: "topics.deleteText", defaultMessage: "Delete \"{topic}\" and its {count} words? This can't be undone.", description: "The confirmation's question" },
  addFailed: { id: "topics.addFailed", defaultMessage: "Failed to add word", description: "Error toast" },
  notText: { id: "topics.notText", defaultMessage: "{file} is not a text file (UTF-8 or UTF-16): nothing was imported", description: "Error toast: the chosen file is not text" },
  imported: { id: "topics.imported", defaultMessage: "Imported {count} words", description: "Toast after an import" },
  importedSkipped: { id: "topics.importedSkipped", defaultMessage: "Imported {count} words, {duplicates} duplicates skipped", description: "Toast after an import that skipped words already in the book" },
  importFailed: { id: "topics.importFailed", defaultMessage: "Import failed: {reason}", description: "Error toast; reason is the program's own words" },
  addTitle: { id: "topics.addTitle", defaultMessage: "Add a Word", description: "Heading of the form adding a word" },
  wordExample: { id: "topics.wordExample", defaultMessage: "e.g. hello", description: "Placeholder of the word field: an example word" },
  meaningExample: { id: "topics.meaningExample", defaultMessage: "e.g. bonjour", description: "Placeholder of the meaning field: an example meaning" },
  topicExample: { id: "topics.topicExample", defaultMessage: "general", description: "Placeholder of the topic field; a word without a topic goes to the topic \"general\", which keeps that English name" },
  adding: { id: "topics.adding", defaultMessage: "Adding...", description: "The add button while the word is being added" },
  add: { id: "topics.add", defaultMessage: "Add Word", description: "Button: adds the word" },
  topics: { id: "topics.title", defaultMessage: "Topics", description: "Heading of the topic list" },
  import: { id: "topics.import", defaultMessage: "Import words", description: "Button: chooses a list file to import" },
  importDeck: { id: "topics.importDeck", defaultMessage: "Import a deck...", description: "Button: chooses a flashcard deck package to import, in the program's file dialog" },
  fileDialogFailed: { id: "topics.fileDialogFailed", defaultMessage: "Could not open the file dialog", description: "Error toast: the program's file dialog for a deck did not open" },
  importFile: { id: "topics.importFile", defaultMessage: "List file to import", description: "Accessible name of the hidden file field" },
  none: { id: "topics.none", defaultMessage: "No topics yet. Add a word to create your first topic.", description: "The topic list of an empty word book" },
});

/** What a card's menu asked for: one dialog at a time, held by the page for the topic it names. */
type TopicAction = { kind: "rename" | "language"; topic: Topic } | { kind: "delete"; topic: Topic; words: number };

/** One topic: its link, its switch, and a small menu to rename it, choose its language or delete it. */
const TopicCard = memo(function TopicCard({ topic, position, of, onToggle, onAction }: {
  topic: Topic;
  position: number;
  of: number;
  onToggle: (name: string) => void;
  onAction: (action: TopicAction) => void;
}) {
  const [menuOpen, setMenuOpen] = useState(false);
  const intl = useIntl();
  const say = intl.formatMessage;

  const askDelete = async () => {
    setMenuOpen(false);
    try {
      const first = await invoke<WordsPage>("get_words_page", {
        params: { topicId: topic.id, sortField: "word", sortDirection: "asc", search: null },
        offset: 0,
        limit: 1,
      });
      onAction({ kind: "delete", topic, words: first.total });
    } catch (error) {
      reportFailure(t(m.countFailed), error);
    }
  };

  return (
    <li className="card bg-base-200 shadow-sm" aria-posinset={position} aria-setsize={of}>
      <div className="card-body flex-row items-center justify-between gap-2 p-4">
        <Link to={`/wordbook/${topic.id}`} className="min-w-0 truncate font-medium text-primary" title={topic.topic} dir="auto">
          {topic.topic}
        </Link>
        <div className="flex shrink-0 items-center gap-1">
          <Toggle checked={topic.is_active} onChange={() => onToggle(topic.topic)} aria-label={say(m.reminders, { topic: topic.topic })} />
          <div className="relative">
            <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label={say(m.more, { topic: topic.topic })}
              aria-haspopup="menu" aria-expanded={menuOpen} icon={<MoreVertical size={16} />}
              onClick={() => setMenuOpen((open) => !open)} />
            {menuOpen && (
              <ul role="menu" className="menu absolute end-0 z-10 w-max min-w-[8rem] rounded-box bg-base-100 p-1 shadow">
                <li role="none">
                  <button type="button" role="menuitem" onClick={() => { setMenuOpen(false); onAction({ kind: "rename", topic }); }}>
                    {say(m.rename)}
                  </button>
                </li>
                <li role="none">
                  <button type="button" role="menuitem" onClick={() => { setMenuOpen(false); onAction({ kind: "language", topic }); }}>
                    {say(m.language)}
                  </button>
                </li>
                <li role="none">
                  <button type="button" role="menuitem" className="text-error" onClick={() => void askDelete()}>{say(m.delete)}</button>
                </li>
              </ul>
            )}
          </div>
        </div>
      </div>
    </li>
  );
});

interface RenameTopicDialogProps {
  /** The topic renamed; none closes the dialog. */
  topic: Topic | null;
  onClose: () => void;
  onChanged: () => void;
}

/** Made anew for each topic, so its field holds the topic's name from the first frame it is drawn in. */
export function RenameTopicDialog(props: RenameTopicDialogProps) {
  return <RenameTopicForm key={props.topic?.id ?? "closed"} {...props} />;
}

function RenameTopicForm({ topic, onClose, onChanged }: RenameTopicDialogProps) {
  const [name, setName] = useState(topic?.topic ?? "");
  const [busy, setBusy] = useState(false);
  const say = useIntl().formatMessage;

  const rename = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!topic || !trimmed) return;
    const refused = tooLong({ topic: trimmed });
    if (refused) {
      toast.error(refused);
      return;
    }
    setBusy(true);
    try {
      await invoke("rename_topic", { id: topic.id, name: trimmed });
      onClose();
      onChanged();
    } catch (error) {
      toast.error(coreRefusal(error));
      console.error("Failed to rename topic:", error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal isOpen={topic !== null} onClose={onClose} title={say(m.renameTitle)}>
      <form onSubmit={(event) => void rename(event)} className="flex flex-col gap-4">
        <Input name="topicName" label={say(m.name)} required value={name} onChange={(e) => setName(e.target.value)}
          className="max-w-none" dir="auto" />
        <div className="flex justify-end gap-2">
          <Button type="button" styleType="ghost" onClick={onClose} disabled={busy}>{say(m.cancel)}</Button>
          <Button type="submit" variant="primary" isLoading={busy}>{say(m.rename)}</Button>
        </div>
      </form>
    </Modal>
  );
}

/** Renaming and deleting a topic, and choosing its language: the dialogs of the card whose menu was used. */
function TopicDialogs({ action, onClose, onChanged }: { action: TopicAction | null; onClose: () => void; onChanged: () => void }) {
  const [busy, setBusy] = useState(false);
  const intl = useIntl();
  const say = intl.formatMessage;
  const renaming = action?.kind === "rename" ? action.topic : null;
  const deleting = action?.kind === "delete" ? action : null;
  const choosing = action?.kind === "language" ? action.topic : null;

  const remove = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await invoke("delete_topic", { id: deleting.topic.id });
      onClose();
      onChanged();
    } catch (error) {
      reportFailure(t(m.deleteFailed), error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <RenameTopicDialog topic={renaming} onClose={onClose} onChanged={onChanged} />
      <LanguageDialog topicId={choosing?.id ?? 0} topicName={choosing?.topic ?? ""} open={choosing !== null} onClose={onClose} />
      <ConfirmDialog isOpen={deleting !== null} title={say(m.deleteTitle)} confirmLabel={say(m.delete)} confirmVariant="error"
        message={say(m.deleteText, { topic: isolate(intl, deleting?.topic.topic ?? ""), count: deleting?.words ?? 0 })} isLoading={busy}
        onConfirm={() => void remove()} onCancel={onClose} />
    </>
  );
}

// Cards of one line each are all of one height, measured on the first in the page; this until then.
const cardEstimatePx = 64;
// Rows of cards kept beyond the screen at each end, so Tab from the last one on screen finds the next.
const rowsBeyondScreen = 4;

/**
 * Every topic as a card in a grid of 2, 3 or 4 columns as the window is wide. Only the rows of
 * cards near the screen are in the page, so a book of any number of topics shows at once; the
 * space of the others is kept above and below.
 */
function TopicGrid({ topics, onToggle, onAction }: { topics: Topic[]; onToggle: (name: string) => void; onAction: (action: TopicAction) => void }) {
  const list = useRef<HTMLUListElement>(null);
  const [layout, setLayout] = useState({ top: 0, columns: 2, rowPx: cardEstimatePx + 16 });
  // Where the grid starts, how many columns its style gives at this width, and a row's height
  // with the gap below it: all read from the page as it is drawn.
  const measure = useCallback(() => {
    const grid = list.current;
    if (!grid) return;
    const style = getComputedStyle(grid);
    const columns = Math.max(1, style.gridTemplateColumns.split(" ").filter(Boolean).length);
    const card = grid.querySelector("li[aria-posinset]")?.getBoundingClientRect().height ?? cardEstimatePx;
    const next = { top: grid.getBoundingClientRect().top + window.scrollY, columns, rowPx: card + (parseFloat(style.rowGap) || 0) };
    setLayout((now) => (now.top === next.top && now.columns === next.columns && now.rowPx === next.rowPx ? now : next));
  }, []);
  useLayoutEffect(measure);
  useEffect(() => {
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [measure]);

  const rows = useWindowVirtualizer({
    count: Math.ceil(topics.length / layout.columns),
    estimateSize: () => layout.rowPx,
    overscan: rowsBeyondScreen,
    scrollMargin: layout.top,
  });
  // The cached sizes of the rows go with a new height.
  useLayoutEffect(() => rows.measure(), [rows, layout.rowPx]);
  const shown = rows.getVirtualItems();
  const firstRow = shown[0]?.index ?? 0;
  const lastRow = shown[shown.length - 1]?.index ?? -1;
  const spaceAbove = shown.length > 0 ? shown[0].start - layout.top : 0;
  const spaceBelow = shown.length > 0 ? rows.getTotalSize() - (shown[shown.length - 1].end - layout.top) : 0;
  const first = firstRow * layout.columns;
  const inPage = topics.slice(first, Math.min(topics.length, (lastRow + 1) * layout.columns));

  return (
    <ul ref={list} className="grid grid-cols-2 gap-4 md:grid-cols-3 lg:grid-cols-4"
      style={{ paddingTop: spaceAbove, paddingBottom: spaceBelow }}>
      {inPage.map((t, i) => (
        <TopicCard key={t.id} topic={t} position={first + i + 1} of={topics.length} onToggle={onToggle} onAction={onAction} />
      ))}
    </ul>
  );
}

/** The home page: add a word, and choose which topics take part in the reminders. */
export function TopicsPage() {
  const [word, setWord] = useState("");
  const [meaning, setMeaning] = useState("");
  const [topic, setTopic] = useState("general");
  const [topics, setTopics] = useState<Topic[]>([]);
  const [adding, setAdding] = useState(false);
  const [importText, setImportText] = useState<string | null>(null);
  const [importName, setImportName] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);
  const [deckPath, setDeckPath] = useState<string | null>(null);
  // A topic Add a Word made while every topic was off, until the user says whether to switch it on.
  const [offered, setOffered] = useState<string | null>(null);
  const intl = useIntl();
  const say = intl.formatMessage;

  const loadTopics = useCallback(
    () =>
      invoke<Topic[]>("get_topics")
        .then(setTopics)
        .catch((error) => console.error("Failed to fetch topics:", error)),
    [],
  );
  useEffect(() => void loadTopics(), [loadTopics]);
  // Topics and words another computer made, kept in step into this book.
  useShellEvent("sync-changed", () => void loadTopics());

  const addWord = async (event: FormEvent) => {
    event.preventDefault();
    const trimmedWord = word.trim();
    const trimmedMeaning = meaning.trim();
    if (!trimmedWord || !trimmedMeaning) return;
    const texts = { word: trimmedWord, meaning: trimmedMeaning, topic: topic.trim() || "general" };
    // Refused as the core would refuse it, before anything is sent; the fields keep their text.
    const refused = tooLong(texts);
    if (refused) {
      toast.error(refused);
      return;
    }
    setAdding(true);
    const silentBook = topics.every((known) => !known.is_active) && !topics.some((known) => known.topic === texts.topic);
    try {
      await invoke("add_word", texts);
      if (silentBook) setOffered(texts.topic);
      // The topic stays, so several words can go into one topic in a row.
      setWord("");
      setMeaning("");
      await loadTopics();
    } catch (error) {
      reportFailure(t(m.addFailed), error);
    } finally {
      setAdding(false);
    }
  };

  const toggleTopic = useCallback((name: string) => {
    invoke("toggle_topic", { topic: name })
      .then(() => setTopics((list) => list.map((t) => (t.topic === name ? { ...t, is_active: !t.is_active } : t))))
      .catch((error) => console.error("Failed to toggle topic:", error));
  }, []);
  const [action, setAction] = useState<TopicAction | null>(null);

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";  // the same file may be chosen again
    if (!file) return;
    const text = decodeWordFile(new Uint8Array(await file.arrayBuffer()));
    if (text === null) {
      toast.error(t(m.notText, { file: isolate(intl, file.name) }));
      return;
    }
    setImportName(file.name);
    setImportText(text);
  };

  const imported = (summary: ImportSummary) => {
    setImportText(null);
    toast.success(summary.duplicates > 0
      ? t(m.importedSkipped, { count: summary.imported, duplicates: summary.duplicates })
      : t(m.imported, { count: summary.imported }));
    void loadTopics();
  };
  const importFailed = useCallback((error: unknown) => {
    toast.error(t(m.importFailed, { reason: String(error) }));
    console.error("Failed to import words:", error);
  }, []);

  // The program's own file dialog: the page learns the deck's path only, never its bytes.
  const chooseDeck = async () => {
    try {
      const path = await invoke<string | null>("choose_deck_file");
      if (path !== null) setDeckPath(path);
    } catch (error) {
      reportFailure(t(m.fileDialogFailed), error);
    }
  };

  return (
    <div className="flex flex-col gap-8">
      <ReminderNotice asked={topics} />
      <LiveRelearningCount />
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-2 p-6 text-sm">
          <h2 className="card-title text-[1.125rem] font-semibold">{say(m.addTitle)}</h2>
          <form onSubmit={addWord} className="flex flex-col gap-4">
            <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <Input name="word" label={say(fieldMessages.word)} placeholder={say(m.wordExample)} required value={word}
                onChange={(e) => setWord(e.target.value)} className="max-w-none" dir={autoOnceTyped(word)} />
              <Input name="meaning" label={say(fieldMessages.meaning)} placeholder={say(m.meaningExample)} required value={meaning}
                onChange={(e) => setMeaning(e.target.value)} className="max-w-none" dir={autoOnceTyped(meaning)} />
              <Input name="topic" label={say(fieldMessages.topic)} placeholder={say(m.topicExample)} value={topic}
                onChange={(e) => setTopic(e.target.value)} className="max-w-none" dir={autoOnceTyped(topic)} />
            </div>
            <Button type="submit" isLoading={adding} className="w-fit">
              {say(adding ? m.adding : m.add)}
            </Button>
          </form>
        </div>
      </section>
      <section className="flex flex-col gap-4">
        <div className="flex items-center justify-between gap-4">
          <h2 className="text-2xl font-bold">{say(m.topics)}</h2>
          <div className="flex flex-wrap justify-end gap-2">
            <Button type="button" styleType="outline" size="sm" icon={<Upload size={16} />}
              onClick={() => fileInput.current?.click()}>{say(m.import)}</Button>
            <Button type="button" styleType="outline" size="sm" icon={<Layers size={16} />}
              onClick={() => void chooseDeck()}>{say(m.importDeck)}</Button>
          </div>
          <input ref={fileInput} type="file" hidden aria-label={say(m.importFile)}
            accept=".txt,.csv,.tsv,text/plain,text/csv,text/tab-separated-values" onChange={(e) => void chooseFile(e)} />
        </div>
        {topics.length === 0 ? (
          <p className="opacity-70">{say(m.none)}</p>
        ) : (
          <TopicGrid topics={topics} onToggle={toggleTopic} onAction={setAction} />
        )}
      </section>
      <TopicDialogs action={action} onClose={() => setAction(null)} onChanged={() => void loadTopics()} />
      <ConfirmDialog isOpen={offered !== null} title={say(m.switchOnTitle, { topic: offered ?? "" })}
        message={say(m.switchOnText, { topic: offered ?? "" })} confirmLabel={say(m.switchOn)} cancelLabel={say(m.notNow)}
        onConfirm={() => {
          if (offered !== null) toggleTopic(offered);
          setOffered(null);
        }}
        onCancel={() => setOffered(null)} />
      <ImportDialog text={importText} fileName={importName} topics={topics} onClose={() => setImportText(null)}
        onImported={imported} onFailed={importFailed} />
      <DeckImportDialog path={deckPath} onClose={() => setDeckPath(null)} onImported={() => void loadTopics()} />
    </div>
  );
}
