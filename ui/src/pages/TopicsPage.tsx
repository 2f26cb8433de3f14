import { useCallback, useEffect, useState, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { Button, Input, Toggle } from "../components";
import { reportFailure } from "../app/report";
import { invoke } from "../shell";
import type { Topic } from "./records";

/** The home page: add a word, and choose which topics take part in the reminders. */
export function TopicsPage() {
  const [word, setWord] = useState("");
  const [meaning, setMeaning] = useState("");
  const [topic, setTopic] = useState("general");
  const [topics, setTopics] = useState<Topic[]>([]);
  const [adding, setAdding] = useState(false);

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
    setAdding(true);
    try {
      await invoke("add_word", { word: trimmedWord, meaning: trimmedMeaning, topic: topic.trim() || "general" });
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
        <h2 className="text-2xl font-bold">Topics</h2>
        {topics.length === 0 ? (
          <p className="opacity-70">No topics yet. Add a word to create your first topic.</p>
        ) : (
          <ul className="grid grid-cols-2 gap-4 md:grid-cols-3 lg:grid-cols-4">
            {topics.map((t) => (
              <li key={t.id} className="card bg-base-200 shadow-sm">
                <div className="card-body flex-row items-center justify-between gap-2 p-4">
                  <Link to={`/wordbook/${t.id}`} className="min-w-0 truncate font-medium text-primary" title={t.topic}>
                    {t.topic}
                  </Link>
                  <Toggle checked={t.is_active} onChange={() => toggleTopic(t.topic)} aria-label={`Reminders from ${t.topic}`}
                    className="shrink-0" />
                </div>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
