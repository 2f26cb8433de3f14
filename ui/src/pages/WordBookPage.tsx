import { useEffect, useState } from "react";
import { ArrowLeft } from "lucide-react";
import { Link, useParams } from "react-router-dom";
import { invoke } from "../shell";
import type { Topic } from "./records";
import { WordTable } from "./WordTable";

/** The words of one topic: a way back to the topic list, the topic's name and its table. */
export function WordBookPage() {
  const { topicId = "" } = useParams();
  const [topicName, setTopicName] = useState("");

  useEffect(() => {
    invoke<Topic[]>("get_topics")
      .then((topics) => setTopicName(topics.find((t) => String(t.id) === topicId)?.topic ?? ""))
      .catch((error) => console.error("Failed to fetch topics:", error));
  }, [topicId]);

  return (
    <div className="flex flex-col gap-6">
      <header className="flex items-center justify-between gap-4">
        <Link to="/" className="flex shrink-0 items-center gap-2 hover:underline">
          <ArrowLeft size={18} />
          Back to Words page
        </Link>
        <h1 className="min-w-0 truncate text-2xl font-bold" title={topicName}>{topicName}</h1>
      </header>
      <WordTable topicId={Number(topicId)} />
    </div>
  );
}
