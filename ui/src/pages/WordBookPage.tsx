import { toast } from "react-toastify";
import { useEffect, useState } from "react";
import { ArrowLeft, Download } from "lucide-react";
import { Link, useLocation, useParams } from "react-router-dom";
import { Button } from "../components";
import { reportFailure } from "../app/report";
import { defineMessages, t, useIntl } from "../i18n";
import { invoke } from "../shell";
import type { Topic } from "./records";
import { WordTable, type WordToShow } from "./WordTable";

const m = defineMessages({
  leftOut: { id: "export.leftOut", defaultMessage: "{count} words could not be read and were left out", description: "Warning toast after an export that skipped unreadable rows" },
  exportFailed: { id: "export.failed", defaultMessage: "Failed to export words", description: "Error toast" },
  back: { id: "wordbook.back", defaultMessage: "Back to Words page", description: "Link back to the topic list" },
  export: { id: "wordbook.export", defaultMessage: "Export", description: "Button: saves the topic's words as a CSV file" },
});

/** The words of one topic: a way back to the topic list, the topic's name and its table. */
export function WordBookPage() {
  const { topicId = "" } = useParams();
  const intl = useIntl();
  const [topicName, setTopicName] = useState("");
  // A word opened from its reminder comes with the way here.
  const show = (useLocation().state as WordToShow | null) ?? null;

  useEffect(() => {
    invoke<Topic[]>("get_topics")
      .then((topics) => setTopicName(topics.find((t) => String(t.id) === topicId)?.topic ?? ""))
      .catch((error) => console.error("Failed to fetch topics:", error));
  }, [topicId]);

  // The program asks where to save it, with the topic's name as the file's.
  const exportWords = async () => {
    try {
      // The list alone, or with the rows of the book that could not be read and were left out.
      const answer = await invoke<string | { csv: string; problems: { wordId: number; reason: string }[] }>(
        "export_words", { topicId: Number(topicId) });
      const csv = typeof answer === "string" ? answer : answer.csv;
      if (typeof answer !== "string") {
        toast.warning(t(m.leftOut, { count: answer.problems.length }));
        answer.problems.forEach((p) => console.error("Left out of the export:", p.reason));
      }
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([csv], { type: "text/csv" }));
      link.download = `${(topicName || "words").replace(/[\\/:*?"<>|]/g, "_")}.csv`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    } catch (error) {
      reportFailure(t(m.exportFailed), error);
    }
  };

  return (
    <div className="flex flex-col gap-6">
      <header className="flex items-center justify-between gap-4">
        <Link to="/" className="flex shrink-0 items-center gap-2 hover:underline">
          {/* It points the way back, which is to the right in a right-to-left page. */}
          <ArrowLeft size={18} className="rtl:-scale-x-100" />
          {intl.formatMessage(m.back)}
        </Link>
        <h1 className="min-w-0 truncate text-2xl font-bold" title={topicName} dir="auto">{topicName}</h1>
        <Button type="button" styleType="outline" size="sm" icon={<Download size={16} />} className="shrink-0"
          onClick={() => void exportWords()}>{intl.formatMessage(m.export)}</Button>
      </header>
      <WordTable topicId={Number(topicId)} show={show} />
    </div>
  );
}
