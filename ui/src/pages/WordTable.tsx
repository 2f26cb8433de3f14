import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { ArrowUpDown, ChevronDown, ChevronUp, Pencil, Search, Trash2 } from "lucide-react";
import { Button, ConfirmDialog, Input, Toggle } from "../components";
import { useSettled, useShellEvent } from "../app/hooks";
import { reportFailure } from "../app/report";
import { defineMessages, t, useIntl } from "../i18n";
import { formatDay, isolate } from "../i18n/formats";
import { invoke } from "../shell";
import { fieldMessages } from "./EditWordDialog";
import { EditWordDialog } from "./EditWordDialog";
import { gradeWord, learningToday } from "./grading";
import { SpeakButton, useTopicSpeech, type Speech } from "./speech";
import type { Grade, SortDirection, SortField, Word, WordMemory, WordsPage } from "./records";

const searchDelayMs = 300;

const m = defineMessages({
  known: { id: "table.known", defaultMessage: "Known: {word}", description: "Accessible name of a word's known switch" },
  new: { id: "table.new", defaultMessage: "New", description: "Due column of a word never graded" },
  overdue: { id: "table.overdue", defaultMessage: "{due} (overdue)", description: "Due column of a word due before today; due is its day" },
  again: { id: "table.again", defaultMessage: "Again", description: "Grade: the word was not recalled; the same as the reminder's button" },
  againFor: { id: "table.againFor", defaultMessage: "Again: {word}", description: "Accessible name of the Again button beside a word" },
  good: { id: "table.good", defaultMessage: "Good", description: "Grade: the word was recalled; the same as the reminder's button" },
  goodFor: { id: "table.goodFor", defaultMessage: "Good: {word}", description: "Accessible name of the Good button beside a word" },
  edit: { id: "table.edit", defaultMessage: "Edit word", description: "Accessible name of a row's edit button" },
  delete: { id: "table.delete", defaultMessage: "Delete word", description: "Accessible name of a row's delete button, and the confirmation's title" },
  knownFailed: { id: "table.knownFailed", defaultMessage: "Failed to change a known word", description: "Error toast" },
  deleteFailed: { id: "table.deleteFailed", defaultMessage: "Failed to delete word", description: "Error toast" },
  empty: { id: "table.empty", defaultMessage: "No words in this topic yet.", description: "The word table of an empty topic" },
  noMatch: { id: "table.noMatch", defaultMessage: "No words match your search.", description: "The word table when the search finds nothing" },
  search: { id: "table.search", defaultMessage: "Search words...", description: "Placeholder of the search field" },
  searchName: { id: "table.searchName", defaultMessage: "Search words", description: "Accessible name of the search field" },
  knownColumn: { id: "table.knownColumn", defaultMessage: "Known", description: "Column: whether the word is marked known" },
  due: { id: "table.due", defaultMessage: "Due", description: "Column: the day the word is due for review" },
  actions: { id: "table.actions", defaultMessage: "Actions", description: "Column of the row buttons" },
  loading: { id: "common.loading", defaultMessage: "Loading...", description: "Shown while a page's data is on its way" },
  confirmDelete: { id: "table.confirmDelete", defaultMessage: "Delete \"{word}\"? This can't be undone.", description: "The confirmation's question" },
  deleteButton: { id: "topics.delete", defaultMessage: "Delete", description: "Menu item and button: deletes the topic" },
  cancel: { id: "common.cancel", defaultMessage: "Cancel", description: "Button: closes a dialog without doing anything" },
});

function SortIndicator({ active, direction }: { active: boolean; direction: SortDirection }) {
  if (!active) return <ArrowUpDown size={14} className="opacity-40" aria-hidden />;
  return direction === "asc" ? <ChevronUp size={14} aria-hidden /> : <ChevronDown size={14} aria-hidden />;
}

interface WordRowProps {
  word: Word;
  index: number;
  known: boolean;
  /** The due date, or null for a word never graded. */
  due: string | null;
  overdue: boolean;
  highlighted: boolean;
  /** Again and Good beside the word: it was opened from its reminder and is not graded yet. */
  grading: boolean;
  measure: (row: HTMLTableRowElement | null) => void;
  onEdit: (word: Word) => void;
  onDelete: (word: Word) => void;
  onKnown: (word: Word, known: boolean) => void;
  onGrade: (word: Word, grade: Grade) => void;
  speech: Speech;
}

const sameRow = (a: WordRowProps, b: WordRowProps) =>
  a.word.id === b.word.id && a.word.word === b.word.word && a.word.meaning === b.word.meaning &&
  a.index === b.index && a.known === b.known && a.due === b.due && a.overdue === b.overdue &&
  a.highlighted === b.highlighted && a.grading === b.grading && a.measure === b.measure &&
  a.onEdit === b.onEdit && a.onDelete === b.onDelete && a.onKnown === b.onKnown && a.onGrade === b.onGrade &&
  a.speech === b.speech;

// Rows only render again when what they show changes (every answer brings new records), so
// typing in the search box, opening a dialog or reloading after an edit stays quick in a long
// word book.
const WordRow = memo(function WordRow({ word, index, known, due, overdue, highlighted, grading, measure, onEdit, onDelete, onKnown, onGrade, speech }: WordRowProps) {
  const intl = useIntl();
  const say = intl.formatMessage;
  return (
    <tr className={highlighted ? "bg-base-300 outline outline-2 -outline-offset-2 outline-neutral" : "hover:bg-base-300"}
      data-index={index} aria-rowindex={index + 2} aria-current={highlighted ? "true" : undefined}
      data-highlighted={highlighted ? "" : undefined} ref={measure}>
      <td className="font-medium">
        <span className="inline-flex items-center gap-1"><SpeakButton text={word.word} speech={speech} /><span dir="auto">{word.word}</span></span>
      </td>
      <td><span dir="auto">{word.meaning}</span></td>
      <td>
        <Toggle toggleSize="sm" aria-label={say(m.known, { word: word.word })} checked={known}
          onChange={(event) => onKnown(word, event.target.checked)} />
      </td>
      <td className="whitespace-nowrap" data-due={due ?? "new"}>
        {due === null ? say(m.new)
          : overdue ? <span className="font-medium text-error">{say(m.overdue, { due: formatDay(intl, due) })}</span>
          : formatDay(intl, due)}
      </td>
      <td>
        <div className="flex justify-end gap-1">
          {grading && (
            <>
              <Button type="button" size="sm" styleType="outline" aria-label={say(m.againFor, { word: word.word })}
                onClick={() => onGrade(word, "again")}>{say(m.again)}</Button>
              <Button type="button" size="sm" variant="primary" aria-label={say(m.goodFor, { word: word.word })}
                onClick={() => onGrade(word, "good")}>{say(m.good)}</Button>
            </>
          )}
          <Button type="button" size="sm" shape="square" styleType="ghost" aria-label={say(m.edit)}
            icon={<Pencil size={16} />} onClick={() => onEdit(word)} />
          <Button type="button" size="sm" shape="square" styleType="ghost" aria-label={say(m.delete)}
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
// Words asked for at a time: a screenful and more, small enough to arrive at once.
const pageSize = 200;

interface WordsQuery {
  topicId: number;
  sortField: SortField;
  sortDirection: SortDirection;
  search: string | null;
}

/** The pages of one query that have arrived, by page number, and the size of the whole list. */
interface Loaded {
  key: string;
  total: number;
  pages: Map<number, Word[]>;
}

const readPage = (params: WordsQuery, page: number) =>
  invoke<WordsPage>("get_words_page", { params, offset: page * pageSize, limit: pageSize });

const pagesOf = (first: number, last: number) => {
  const pages = [];
  for (let page = Math.floor(first / pageSize); page <= Math.floor(last / pageSize); page += 1) pages.push(page);
  return pages;
};

/** A word to show once its page is open: scrolled into view and highlighted. */
export interface WordToShow {
  wordId: number;
  openedAt: number;
}

/**
 * One topic's words, searched and sorted by the core; the page itself never filters or sorts.
 * Only the rows near the screen are in the page, and only their part of the list is asked of
 * the core, so a word book of any size opens, sorts and scrolls at once; the space of the
 * others is kept above and below.
 */
export function WordTable({ topicId, show }: { topicId: number; show?: WordToShow | null }) {
  const [searchBox, setSearchBox] = useState("");
  // Typing only moves the search text once the box has been still for a moment.
  const search = useSettled(searchBox, searchDelayMs);
  const [sortField, setSortField] = useState<SortField>("word");
  const [sortDirection, setSortDirection] = useState<SortDirection>("asc");
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [editing, setEditing] = useState<Word | null>(null);
  const [toDelete, setToDelete] = useState<Word | null>(null);
  const [deleting, setDeleting] = useState(false);
  const body = useRef<HTMLTableSectionElement>(null);
  const [bodyTop, setBodyTop] = useState(0);
  const asked = useRef(new Set<string>());
  const latestKey = useRef("");
  const inView = useRef({ first: 0, last: 0 });
  const [known, setKnown] = useState<ReadonlySet<number>>(new Set());
  const [highlighted, setHighlighted] = useState<number | null>(null);
  const [memory, setMemory] = useState<ReadonlyMap<number, WordMemory>>(new Map());
  // The word opened from its reminder, until it is graded here.
  const [toGrade, setToGrade] = useState<number | null>(null);
  const today = learningToday();
  const speech = useTopicSpeech(topicId);
  const intl = useIntl();
  const say = intl.formatMessage;
  const scrollTo = useRef<{ key: string; index: number } | null>(null);

  const trimmed = search.trim();
  const params = useMemo<WordsQuery>(
    () => ({ topicId, sortField, sortDirection, search: trimmed === "" ? null : trimmed }),
    [topicId, sortField, sortDirection, trimmed],
  );
  const key = JSON.stringify(params);
  latestKey.current = key;
  const current = loaded?.key === key ? loaded : null;
  // No answer yet for the list as now asked for (the rows of the last one stay meanwhile).
  const loading = current === null;
  const total = loaded?.total ?? 0;
  const wordAt = (index: number) => loaded?.pages.get(Math.floor(index / pageSize))?.[index % pageSize];

  // The pages in view read again, all at once, replacing what was there: after a new query,
  // an edit or a delete. The rows shown stay until the answer is in.
  const reload = useCallback(async () => {
    const wanted = [...new Set([0, ...pagesOf(inView.current.first, inView.current.last)])];
    try {
      const answers = await Promise.all(wanted.map((page) => readPage(params, page)));
      // A newer query (another sort, the next search) has asked meanwhile.
      if (latestKey.current !== key) return;
      const total = Math.min(...answers.map((answer) => answer.total));
      setLoaded({ key, total, pages: new Map(wanted.map((page, i) => [page, answers[i].words])) });
    } catch (error) {
      if (latestKey.current === key) setLoaded({ key, total: 0, pages: new Map() });
      console.error("Failed to fetch words:", error);
    }
  }, [key, params]);

  useEffect(() => void reload(), [reload]);

  // Where the rows start in the page, for the window's scroll position to say which are in view.
  useLayoutEffect(() => {
    const top = (body.current?.getBoundingClientRect().top ?? 0) + window.scrollY;
    if (top !== bodyTop) setBodyTop(top);
  });
  const rows = useWindowVirtualizer({
    count: total,
    estimateSize: () => rowEstimatePx,
    overscan: rowsBeyondScreen,
    scrollMargin: bodyTop,
    // Rows are known by their place, not their word: a key that changed with every part of the
    // list arriving would have the positions of all rows worked out again each time.
  });
  const shown = rows.getVirtualItems();
  const spaceAbove = shown.length > 0 ? shown[0].start - bodyTop : 0;
  const spaceBelow = shown.length > 0 ? rows.getTotalSize() - (shown[shown.length - 1].end - bodyTop) : 0;
  const first = shown[0]?.index ?? 0;
  const last = shown[shown.length - 1]?.index ?? 0;
  inView.current = { first, last };

  // The parts of the list scrolled into view, each asked for once.
  useEffect(() => {
    if (!current) return;
    for (const page of pagesOf(first, last)) {
      const id = `${key}#${page}`;
      if (current.pages.has(page) || asked.current.has(id)) continue;
      asked.current.add(id);
      readPage(params, page)
        .then((answer) =>
          setLoaded((now) => (now?.key === key ? { key, total: answer.total, pages: new Map(now.pages).set(page, answer.words) } : now)),
        )
        .catch((error) => console.error("Failed to fetch words:", error))
        .finally(() => asked.current.delete(id));
    }
  }, [current, key, params, first, last]);

  useEffect(() => {
    let gone = false;
    invoke<number[]>("get_known_words", { topicId })
      .then((ids) => !gone && setKnown(new Set(ids)))
      .catch((error) => console.error("Failed to fetch known words:", error));
    return () => {
      gone = true;
    };
  }, [topicId]);

  // Memory is small beside the words (only graded ones), so the topic's is read whole, and again
  // after every grade from anywhere: the notification, this page or another window.
  const readMemory = useCallback(() => {
    let gone = false;
    invoke<WordMemory[]>("get_word_memory", { topicId })
      .then((memories) => !gone && setMemory(new Map(memories.map((m) => [m.id, m]))))
      .catch((error) => console.error("Failed to fetch memory:", error));
    return () => {
      gone = true;
    };
  }, [topicId]);
  useEffect(readMemory, [readMemory]);
  useShellEvent("word-graded", () => {
    readMemory();
    // Sorted by due day, the rows move with the grade.
    if (sortField === "due") void reload();
  });

  // Words and grades another computer made, kept in step into this book: the rows in view and
  // their memory read again.
  useShellEvent("sync-changed", () => {
    readMemory();
    void reload();
  });

  const grade = useCallback(async (word: Word, chosen: Grade) => {
    const memory = await gradeWord(word.id, word.word, chosen);
    if (memory) setToGrade((open) => (open === word.id ? null : open));
  }, []);

  const markKnown = useCallback(async (word: Word, isKnown: boolean) => {
    const flip = (on: boolean) =>
      setKnown((now) => {
        const next = new Set(now);
        if (on) next.add(word.id);
        else next.delete(word.id);
        return next;
      });
    flip(isKnown);
    try {
      await invoke("set_word_known", { id: word.id, known: isKnown });
    } catch (error) {
      flip(!isKnown);
      reportFailure(t(m.knownFailed), error);
    }
  }, []);

  // A word opened from its reminder: the list in its usual order, the word scrolled to the
  // middle of the screen and marked. One deleted meanwhile leaves the list at its top.
  useEffect(() => {
    if (!show) return;
    const usual: WordsQuery = { topicId, sortField: "word", sortDirection: "asc", search: null };
    setSearchBox("");
    setSortField("word");
    setSortDirection("asc");
    invoke<number | null>("get_word_position", { params: usual, id: show.wordId })
      .then((index) => {
        if (index === null) return;
        setHighlighted(show.wordId);
        setToGrade(show.wordId);
        scrollTo.current = { key: JSON.stringify(usual), index };
      })
      .catch((error) => console.error("Failed to find the word:", error));
  }, [show, topicId]);
  useEffect(() => {
    const target = scrollTo.current;
    if (!target || current?.key !== target.key || target.index >= total) return;
    scrollTo.current = null;
    rows.scrollToIndex(target.index, { align: "center" });
  });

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
      setToDelete((open) => (open === target ? null : open));
      await reload();
    } catch (error) {
      reportFailure(t(m.deleteFailed), error);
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

  const emptyText = say(trimmed === "" ? m.empty : m.noMatch);

  return (
    <section className="card bg-base-200 shadow-sm">
      <div className="card-body gap-4 p-6">
        <Input type="text" placeholder={say(m.search)} aria-label={say(m.searchName)} value={searchBox} dir="auto"
          onChange={(event) => setSearchBox(event.target.value)} iconPosition="left"
          icon={<Search size={16} className="opacity-60" />} />
        <div className="overflow-x-auto">
          {/* The whole count for assistive technology: most rows are not in the page. */}
          <table className="table" aria-rowcount={total + 1}>
            <thead>
              <tr>
                {header("word", say(fieldMessages.word))}
                {header("meaning", say(fieldMessages.meaning))}
                <th>{say(m.knownColumn)}</th>
                {header("due", say(m.due))}
                <th className="text-end">{say(m.actions)}</th>
              </tr>
            </thead>
            <tbody ref={body}>
              {spaceAbove > 0 && <tr aria-hidden="true"><td colSpan={5} className="p-0" style={{ height: spaceAbove }} /></tr>}
              {shown.map((item) => {
                const word = wordAt(item.index);
                return word ? (
                  <WordRow key={item.key} word={word} index={item.index} measure={rows.measureElement}
                    known={known.has(word.id)} highlighted={word.id === highlighted}
                    due={memory.get(word.id)?.due ?? null} overdue={(memory.get(word.id)?.due ?? today) < today}
                    grading={word.id === toGrade}
                    onEdit={setEditing} onDelete={setToDelete} onKnown={markKnown} onGrade={grade} speech={speech} />
                ) : (
                  <tr key={item.key} data-index={item.index} data-loading="" aria-rowindex={item.index + 2} ref={rows.measureElement}>
                    <td colSpan={5} className="opacity-80" style={{ height: rowEstimatePx }}>{say(m.loading)}</td>
                  </tr>
                );
              })}
              {spaceBelow > 0 && <tr aria-hidden="true"><td colSpan={5} className="p-0" style={{ height: spaceBelow }} /></tr>}
            </tbody>
          </table>
        </div>
        {(loading || total === 0) && (
          <p className="py-8 text-center opacity-80">{loading ? say(m.loading) : emptyText}</p>
        )}
      </div>
      <EditWordDialog word={editing} onClose={() => setEditing(null)} onSaved={() => void reload()} speech={speech} />
      <ConfirmDialog isOpen={toDelete !== null} title={say(m.delete)} confirmLabel={say(m.deleteButton)} cancelLabel={say(m.cancel)}
        confirmVariant="error" isLoading={deleting} message={say(m.confirmDelete, { word: isolate(intl, toDelete?.word ?? "") })}
        onConfirm={() => void confirmDelete()} onCancel={() => setToDelete(null)} />
    </section>
  );
}
