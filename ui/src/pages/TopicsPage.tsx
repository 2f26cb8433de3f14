import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { Layers, MoreVertical, Upload } from "lucide-react";
import { toast } from "react-toastify";
import { Button, ConfirmDialog, Input, Modal, Toggle } from "../components";
import { reportFailure } from "../app/report";
import { invoke } from "../shell";
import { DeckImportDialog } from "./DeckImportDialog";
import { ImportDialog } from "./ImportDialog";
import { LanguageDialog } from "./speech";
import type { ImportSummary, Topic, WordsPage } from "./records";
import { tooLong } from "./textBounds";
import { decodeWordFile } from "./wordFile";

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
      reportFailure("Failed to count the topic's words", error);
    }
  };

  return (
    <li className="card bg-base-200 shadow-sm" aria-posinset={position} aria-setsize={of}>
      <div className="card-body flex-row items-center justify-between gap-2 p-4">
        <Link to={`/wordbook/${topic.id}`} className="min-w-0 truncate font-medium text-primary" title={topic.topic}>
          {topic.topic}
        </Link>
        <div className="flex shrink-0 items-center gap-1">
          <Toggle checked={topic.is_active} onChange={() => onToggle(topic.topic)} aria-label={`Reminders from ${topic.topic}`} />
          <div className="relative">
            <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label={`More for ${topic.topic}`}
              aria-haspopup="menu" aria-expanded={menuOpen} icon={<MoreVertical size={16} />}
              onClick={() => setMenuOpen((open) => !open)} />
            {menuOpen && (
              <ul role="menu" className="menu absolute right-0 z-10 w-32 rounded-box bg-base-100 p-1 shadow">
                <li role="none">
                  <button type="button" role="menuitem" onClick={() => { setMenuOpen(false); onAction({ kind: "rename", topic }); }}>
                    Rename
                  </button>
                </li>
                <li role="none">
                  <button type="button" role="menuitem" onClick={() => { setMenuOpen(false); onAction({ kind: "language", topic }); }}>
                    Language...
                  </button>
                </li>
                <li role="none">
                  <button type="button" role="menuitem" className="text-error" onClick={() => void askDelete()}>Delete</button>
                </li>
              </ul>
            )}
          </div>
        </div>
      </div>
    </li>
  );
});

/** Renaming and deleting a topic, and choosing its language: the dialogs of the card whose menu was used. */
function TopicDialogs({ action, onClose, onChanged }: { action: TopicAction | null; onClose: () => void; onChanged: () => void }) {
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const renaming = action?.kind === "rename" ? action.topic : null;
  const deleting = action?.kind === "delete" ? action : null;
  const choosing = action?.kind === "language" ? action.topic : null;
  // The name as it is, before the dialog is first drawn.
  useLayoutEffect(() => {
    if (renaming) setName(renaming.topic);
  }, [renaming]);

  const rename = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!renaming || !trimmed) return;
    const refused = tooLong({ topic: trimmed });
    if (refused) {
      toast.error(refused);
      return;
    }
    setBusy(true);
    try {
      await invoke("rename_topic", { id: renaming.id, name: trimmed });
      onClose();
      onChanged();
    } catch (error) {
      toast.error(String(error));
      console.error("Failed to rename topic:", error);
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await invoke("delete_topic", { id: deleting.topic.id });
      onClose();
      onChanged();
    } catch (error) {
      reportFailure("Failed to delete topic", error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <Modal isOpen={renaming !== null} onClose={onClose} title="Rename topic">
        <form onSubmit={(event) => void rename(event)} className="flex flex-col gap-4">
          <Input name="topicName" label="Name" required value={name} onChange={(e) => setName(e.target.value)}
            className="max-w-none" />
          <div className="flex justify-end gap-2">
            <Button type="button" styleType="ghost" onClick={onClose} disabled={busy}>Cancel</Button>
            <Button type="submit" variant="primary" isLoading={busy}>Rename</Button>
          </div>
        </form>
      </Modal>
      <LanguageDialog topicId={choosing?.id ?? 0} topicName={choosing?.topic ?? ""} open={choosing !== null} onClose={onClose} />
      <ConfirmDialog isOpen={deleting !== null} title="Delete topic" confirmLabel="Delete" confirmVariant="error"
        message={`Delete "${deleting?.topic.topic ?? ""}" and its ${deleting?.words ?? 0} words? This can't be undone.`} isLoading={busy}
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

  const loadTopics = useCallback(
    () =>
      invoke<Topic[]>("get_topics")
        .then(setTopics)
        .catch((error) => console.error("Failed to fetch topics:", error)),
    [],
  );
  useEffect(() => void loadTopics(), [loadTopics]);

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
    try {
      await invoke("add_word", texts);
      // The topic stays, so several words can go into one topic in a row.
      setWord("");
      setMeaning("");
      await loadTopics();
    } catch (error) {
      reportFailure("Failed to add word", error);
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
      toast.error(`${file.name} is not a text file (UTF-8 or UTF-16): nothing was imported`);
      return;
    }
    setImportName(file.name);
    setImportText(text);
  };

  const imported = (summary: ImportSummary) => {
    setImportText(null);
    const skipped = summary.duplicates > 0 ? `, ${summary.duplicates} duplicates skipped` : "";
    toast.success(`Imported ${summary.imported} words${skipped}`);
    void loadTopics();
  };
  const importFailed = useCallback((error: unknown) => {
    toast.error(`Import failed: ${String(error)}`);
    console.error("Failed to import words:", error);
  }, []);

  // The program's own file dialog: the page learns the deck's path only, never its bytes.
  const chooseDeck = async () => {
    try {
      const path = await invoke<string | null>("choose_deck_file");
      if (path !== null) setDeckPath(path);
    } catch (error) {
      reportFailure("Could not open the file dialog", error);
    }
  };

  return (
    <div className="flex flex-col gap-8">
      <section className="card bg-base-200 shadow-sm">
        <div className="card-body gap-2 p-6 text-sm">
          <h2 className="card-title text-[1.125rem] font-semibold">Add a Word</h2>
          <form onSubmit={addWord} className="flex flex-col gap-4">
            <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <Input name="word" label="Word" placeholder="e.g. hello" required value={word}
                onChange={(e) => setWord(e.target.value)} className="max-w-none" />
              <Input name="meaning" label="Meaning" placeholder="e.g. bonjour" required value={meaning}
                onChange={(e) => setMeaning(e.target.value)} className="max-w-none" />
              <Input name="topic" label="Topic" placeholder="general" value={topic}
                onChange={(e) => setTopic(e.target.value)} className="max-w-none" />
            </div>
            <Button type="submit" isLoading={adding} className="w-fit">
              {adding ? "Adding..." : "Add Word"}
            </Button>
          </form>
        </div>
      </section>
      <section className="flex flex-col gap-4">
        <div className="flex items-center justify-between gap-4">
          <h2 className="text-2xl font-bold">Topics</h2>
          <div className="flex flex-wrap justify-end gap-2">
            <Button type="button" styleType="outline" size="sm" icon={<Upload size={16} />}
              onClick={() => fileInput.current?.click()}>Import words</Button>
            <Button type="button" styleType="outline" size="sm" icon={<Layers size={16} />}
              onClick={() => void chooseDeck()}>Import a deck...</Button>
          </div>
          <input ref={fileInput} type="file" hidden aria-label="List file to import"
            accept=".txt,.csv,.tsv,text/plain,text/csv,text/tab-separated-values" onChange={(e) => void chooseFile(e)} />
        </div>
        {topics.length === 0 ? (
          <p className="opacity-70">No topics yet. Add a word to create your first topic.</p>
        ) : (
          <TopicGrid topics={topics} onToggle={toggleTopic} onAction={setAction} />
        )}
      </section>
      <TopicDialogs action={action} onClose={() => setAction(null)} onChanged={() => void loadTopics()} />
      <ImportDialog text={importText} fileName={importName} topics={topics} onClose={() => setImportText(null)}
        onImported={imported} onFailed={importFailed} />
      <DeckImportDialog path={deckPath} onClose={() => setDeckPath(null)} onImported={() => void loadTopics()} />
    </div>
  );
}
