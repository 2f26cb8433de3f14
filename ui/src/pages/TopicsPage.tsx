import { useCallback, useEffect, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { MoreVertical, Upload } from "lucide-react";
import { toast } from "react-toastify";
import { Button, ConfirmDialog, Input, Modal, Toggle } from "../components";
import { reportFailure } from "../app/report";
import { invoke } from "../shell";
import { ImportDialog } from "./ImportDialog";
import { LanguageDialog } from "./speech";
import type { ImportSummary, Topic, WordsPage } from "./records";
import { tooLong } from "./textBounds";
import { decodeWordFile } from "./wordFile";

/** One topic: its link, its switch, and a small menu to rename it, choose its language or delete it. */
function TopicCard({ topic, onToggle, onChanged }: { topic: Topic; onToggle: () => void; onChanged: () => void }) {
  const [menuOpen, setMenuOpen] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState(topic.topic);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [choosingLanguage, setChoosingLanguage] = useState(false);

  const rename = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    const refused = tooLong({ topic: trimmed });
    if (refused) {
      toast.error(refused);
      return;
    }
    setBusy(true);
    try {
      await invoke("rename_topic", { id: topic.id, name: trimmed });
      setRenaming(false);
      onChanged();
    } catch (error) {
      toast.error(String(error));
      console.error("Failed to rename topic:", error);
    } finally {
      setBusy(false);
    }
  };

  const askDelete = async () => {
    setMenuOpen(false);
    try {
      const first = await invoke<WordsPage>("get_words_page", {
        params: { topicId: topic.id, sortField: "word", sortDirection: "asc", search: null },
        offset: 0,
        limit: 1,
      });
      setDeleting(first.total);
    } catch (error) {
      reportFailure("Failed to count the topic's words", error);
    }
  };

  const remove = async () => {
    setBusy(true);
    try {
      await invoke("delete_topic", { id: topic.id });
      setDeleting(null);
      onChanged();
    } catch (error) {
      reportFailure("Failed to delete topic", error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <li className="card bg-base-200 shadow-sm">
      <div className="card-body flex-row items-center justify-between gap-2 p-4">
        <Link to={`/wordbook/${topic.id}`} className="min-w-0 truncate font-medium text-primary" title={topic.topic}>
          {topic.topic}
        </Link>
        <div className="flex shrink-0 items-center gap-1">
          <Toggle checked={topic.is_active} onChange={onToggle} aria-label={`Reminders from ${topic.topic}`} />
          <div className="relative">
            <Button type="button" size="xs" shape="circle" styleType="ghost" aria-label={`More for ${topic.topic}`}
              aria-haspopup="menu" aria-expanded={menuOpen} icon={<MoreVertical size={16} />}
              onClick={() => setMenuOpen((open) => !open)} />
            {menuOpen && (
              <ul role="menu" className="menu absolute right-0 z-10 w-32 rounded-box bg-base-100 p-1 shadow">
                <li role="none">
                  <button type="button" role="menuitem" onClick={() => { setMenuOpen(false); setName(topic.topic); setRenaming(true); }}>
                    Rename
                  </button>
                </li>
                <li role="none">
                  <button type="button" role="menuitem" onClick={() => { setMenuOpen(false); setChoosingLanguage(true); }}>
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
      <Modal isOpen={renaming} onClose={() => setRenaming(false)} title="Rename topic">
        <form onSubmit={(event) => void rename(event)} className="flex flex-col gap-4">
          <Input name="topicName" label="Name" required value={name} onChange={(e) => setName(e.target.value)}
            className="max-w-none" />
          <div className="flex justify-end gap-2">
            <Button type="button" styleType="ghost" onClick={() => setRenaming(false)} disabled={busy}>Cancel</Button>
            <Button type="submit" variant="primary" isLoading={busy}>Rename</Button>
          </div>
        </form>
      </Modal>
      <LanguageDialog topicId={topic.id} topicName={topic.topic} open={choosingLanguage} onClose={() => setChoosingLanguage(false)} />
      <ConfirmDialog isOpen={deleting !== null} title="Delete topic" confirmLabel="Delete" confirmVariant="error"
        message={`Delete "${topic.topic}" and its ${deleting ?? 0} words? This can't be undone.`} isLoading={busy}
        onConfirm={() => void remove()} onCancel={() => setDeleting(null)} />
    </li>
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

  const toggleTopic = (name: string) => {
    invoke("toggle_topic", { topic: name })
      .then(() => setTopics((list) => list.map((t) => (t.topic === name ? { ...t, is_active: !t.is_active } : t))))
      .catch((error) => console.error("Failed to toggle topic:", error));
  };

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
          <Button type="button" styleType="outline" size="sm" icon={<Upload size={16} />}
            onClick={() => fileInput.current?.click()}>Import words</Button>
          <input ref={fileInput} type="file" hidden aria-label="List file to import"
            accept=".txt,.csv,.tsv,text/plain,text/csv,text/tab-separated-values" onChange={(e) => void chooseFile(e)} />
        </div>
        {topics.length === 0 ? (
          <p className="opacity-70">No topics yet. Add a word to create your first topic.</p>
        ) : (
          <ul className="grid grid-cols-2 gap-4 md:grid-cols-3 lg:grid-cols-4">
            {topics.map((t) => (
              <TopicCard key={t.id} topic={t} onToggle={() => toggleTopic(t.topic)} onChanged={() => void loadTopics()} />
            ))}
          </ul>
        )}
      </section>
      <ImportDialog text={importText} fileName={importName} topics={topics} onClose={() => setImportText(null)}
        onImported={imported} onFailed={importFailed} />
    </div>
  );
}
