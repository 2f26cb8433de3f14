import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { ArrowUpDown, ChevronDown, ChevronUp, Pencil, Search, Trash2 } from "lucide-react";
import { Button, ConfirmDialog, Input } from "../components";
import { reportFailure } from "../app/report";
import { invoke } from "../shell";
import { EditWordDialog } from "./EditWordDialog";
import type { SortDirection, SortField, Word } from "./records";

const searchDelayMs = 300;

function SortIndicator({ active, direction }: { active: boolean; direction: SortDirection }) {
  if (!active) return <ArrowUpDown size={14} className="opacity-40" aria-hidden />;
  return direction === "asc" ? <ChevronUp size={14} aria-hidden /> : <ChevronDown size={14} aria-hidden />;
}

interface WordRowProps {
  word: Word;
  index: number;
  measure: (row: HTMLTableRowElement | null) => void;
  onEdit: (word: Word) => void;
  onDelete: (word: Word) => void;
}

const sameRow = (a: WordRowProps, b: WordRowProps) =>
  a.word.id === b.word.id && a.word.word === b.word.word && a.word.meaning === b.word.meaning &&
  a.index === b.index && a.measure === b.measure && a.onEdit === b.onEdit && a.onDelete === b.onDelete;

// Rows only render again when what they show changes (every answer brings new records), so
// typing in the search box, opening a dialog or reloading after an edit stays quick in a long
// word book.
const WordRow = memo(function WordRow({ word, index, measure, onEdit, onDelete }: WordRowProps) {
  return (
    <tr className="hover:bg-base-300" data-index={index} aria-rowindex={index + 2} ref={measure}>
      <td className="font-medium">{word.word}</td>
      <td>{word.meaning}</td>
      <td>
        <div className="flex justify-end gap-1">
          <Button type="button" size="sm" shape="square" styleType="ghost" aria-label="Edit word"
            icon={<Pencil size={16} />} onClick={() => onEdit(word)} />
          <Button type="button" size="sm" shape="square" styleType="ghost" aria-label="Delete word"
            icon={<Trash2 size={16} className="text-error" />} onClick={() => onDelete(word)} />
        </div>
      </td>
    </tr>
  );
}, sameRow);

// Rows of a usual height (one line of text and the buttons); taller ones are measured.
const rowEstimatePx = 52;
// Rows kept beyond the screen at each end, so Tab from the last one on screen finds the next.
const rowsBeyondScreen = 12;

/**
 * One topic's words, searched and sorted by the core; the page itself never filters or sorts.
 * Only the rows near the screen are in the page, so a word book of any size opens and scrolls
 * at once; the space of the others is kept above and below.
 */
export function WordTable({ topicId }: { topicId: number }) {
  const [searchBox, setSearchBox] = useState("");
  const [search, setSearch] = useState("");
  const [sortField, setSortField] = useState<SortField>("word");
  const [sortDirection, setSortDirection] = useState<SortDirection>("asc");
  const [words, setWords] = useState<Word[]>([]);
  const [loading, setLoading] = useState(true);
  const [editing, setEditing] = useState<Word | null>(null);
  const [toDelete, setToDelete] = useState<Word | null>(null);
  const [deleting, setDeleting] = useState(false);
  const body = useRef<HTMLTableSectionElement>(null);
  const [bodyTop, setBodyTop] = useState(0);

  // Typing only moves the search text once the box has been still for a moment.
  useEffect(() => {
    const wait = setTimeout(() => setSearch(searchBox), searchDelayMs);
    return () => clearTimeout(wait);
  }, [searchBox]);

  const query = useCallback(async () => {
    setLoading(true);
    try {
      const trimmed = search.trim();
      const params = { topicId, sortField, sortDirection, search: trimmed === "" ? null : trimmed };
      setWords(await invoke<Word[]>("get_words", { params }));
    } catch (error) {
      setWords([]);
      console.error("Failed to fetch words:", error);
    } finally {
      setLoading(false);
    }
  }, [topicId, sortField, sortDirection, search]);

  useEffect(() => void query(), [query]);

  // Where the rows start in the page, for the window's scroll position to say which are in view.
  useLayoutEffect(() => {
    const top = (body.current?.getBoundingClientRect().top ?? 0) + window.scrollY;
    if (top !== bodyTop) setBodyTop(top);
  });
  const rows = useWindowVirtualizer({
    count: words.length,
    estimateSize: () => rowEstimatePx,
    overscan: rowsBeyondScreen,
    scrollMargin: bodyTop,
    getItemKey: (index) => words[index].id,
  });
  const shown = rows.getVirtualItems();
  const spaceAbove = shown.length > 0 ? shown[0].start - bodyTop : 0;
  const spaceBelow = shown.length > 0 ? rows.getTotalSize() - (shown[shown.length - 1].end - bodyTop) : 0;

  const sortBy = (field: SortField) => {
    if (field === sortField) {
      setSortDirection((direction) => (direction === "asc" ? "desc" : "asc"));
    } else {
      setSortField(field);
      setSortDirection("asc");
    }
  };

  const confirmDelete = async () => {
    const target = toDelete;
    if (!target) return;
    setDeleting(true);
    try {
      await invoke("delete_word", { id: target.id });
      // Closed meanwhile by the cross or the backdrop, another confirmation may be open.
      setToDelete((current) => (current === target ? null : current));
      await query();
    } catch (error) {
      reportFailure("Failed to delete word", error);
    } finally {
      setDeleting(false);
    }
  };

  const header = (field: SortField, label: string) => (
    <th aria-sort={sortField === field ? (sortDirection === "asc" ? "ascending" : "descending") : "none"}>
      <button type="button" className="flex cursor-pointer items-center gap-1 hover:text-primary" onClick={() => sortBy(field)}>
        {label}
        <SortIndicator active={sortField === field} direction={sortDirection} />
      </button>
    </th>
  );

  const emptyText = search.trim() === "" ? "No words in this topic yet." : "No words match your search.";

  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <Input type="text" placeholder="Search words..." aria-label="Search words" value={searchBox}
          onChange={(event) => setSearchBox(event.target.value)} iconPosition="left"
          icon={<Search size={16} className="opacity-60" />} />
        <div className="overflow-x-auto">
          {/* The whole count for assistive technology: most rows are not in the page. */}
          <table className="table" aria-rowcount={words.length + 1}>
            <thead>
              <tr>
                {header("word", "Word")}
                {header("meaning", "Meaning")}
                <th className="text-right">Actions</th>
              </tr>
            </thead>
            <tbody ref={body}>
              {spaceAbove > 0 && <tr aria-hidden="true"><td colSpan={3} className="p-0" style={{ height: spaceAbove }} /></tr>}
              {shown.map((item) => (
                <WordRow key={item.key} word={words[item.index]} index={item.index} measure={rows.measureElement}
                  onEdit={setEditing} onDelete={setToDelete} />
              ))}
              {spaceBelow > 0 && <tr aria-hidden="true"><td colSpan={3} className="p-0" style={{ height: spaceBelow }} /></tr>}
            </tbody>
          </table>
        </div>
        {(loading || words.length === 0) && (
          <p className="py-8 text-center opacity-60">{loading ? "Loading..." : emptyText}</p>
        )}
      </div>
      <EditWordDialog word={editing} onClose={() => setEditing(null)} onSaved={() => void query()} />
      <ConfirmDialog isOpen={toDelete !== null} title="Delete word" confirmLabel="Delete" cancelLabel="Cancel"
        confirmVariant="error" isLoading={deleting} message={`Delete "${toDelete?.word ?? ""}"? This can't be undone.`}
        onConfirm={() => void confirmDelete()} onCancel={() => setToDelete(null)} />
    </section>
  );
}
