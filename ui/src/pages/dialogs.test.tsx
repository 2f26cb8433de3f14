import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { useLayoutEffect, type ReactElement, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock("../shell", () => shell);

import { EditWordDialog } from "./EditWordDialog";
import { LanguageDialog } from "./speech";
import { RenameTopicDialog } from "./TopicsPage";

afterEach(() => {
  cleanup();
  shell.invoke.mockReset();
});

// What a field holds when the render that opened its dialog is put in the page, before any
// effect of the dialog has run: what the first frame drawn shows.
const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement | HTMLSelectElement).value;

function Opening({ read, children }: { read: (() => string[]) | null; children: ReactNode }) {
  useLayoutEffect(() => {
    if (read) frames.push(read());
  });
  return <>{children}</>;
}
let frames: string[][] = [];

interface Case {
  name: string;
  dialog: (record: number | null) => ReactElement;
  read: () => string[];
  /** The two records opened one after the other, and what the first frame of each shows. */
  shows: [string[], string[]];
  /** Waits until the values of the record opened, read after opening, are shown. */
  loaded?: (record: number) => Promise<void>;
}

const words = [{ id: 1, word: "hello", meaning: "bonjour", topic: "French" }, { id: 2, word: "cat", meaning: "chat", topic: "French" }];
const topics = [{ id: 3, topic: "French", is_active: true }, { id: 4, topic: "German", is_active: false }];

const cases: Case[] = [
  {
    name: "the Edit dialog, with the word and its meaning",
    dialog: (i) => <EditWordDialog word={i === null ? null : words[i]} onClose={vi.fn()} onSaved={vi.fn()} />,
    read: () => [value("Word"), value("Meaning")],
    shows: [["hello", "bonjour"], ["cat", "chat"]],
  },
  {
    name: "the Rename dialog, with the topic's name",
    dialog: (i) => <RenameTopicDialog topic={i === null ? null : topics[i]} onClose={vi.fn()} onChanged={vi.fn()} />,
    read: () => [value("Name")],
    shows: [["French"], ["German"]],
  },
  {
    // Its language is read once the dialog opens: until then no other topic's language shows.
    name: "the Language dialog, with no language of the topic shown before",
    dialog: (i) => <LanguageDialog topicId={i === null ? 0 : topics[i].id} topicName={i === null ? "" : topics[i].topic}
      open={i !== null} onClose={vi.fn()} />,
    read: () => [value("Language")],
    shows: [[""], [""]],
    loaded: (i) => waitFor(() => {
      expect((screen.getByLabelText("Language") as HTMLSelectElement).disabled).toBe(false);
      expect(value("Language")).toBe(["fr", ""][i]);
    }),
  },
];

describe("a dialog opened for a record", () => {
  it.each(cases)("shows it in its first frame: $name", async ({ dialog, read, shows, loaded }) => {
    shell.invoke.mockImplementation(async (name: string) =>
      name === "get_topic_languages" ? [{ topicId: 3, language: "fr" }] : name === "get_voices" ? [{ name: "v", language: "fr" }] : null);
    frames = [];
    // The dialogs stay in the page while closed, as they do on the pages.
    const { rerender } = render(<Opening read={null}>{dialog(null)}</Opening>);
    rerender(<Opening read={read}>{dialog(0)}</Opening>);
    await loaded?.(0);
    rerender(<Opening read={null}>{dialog(null)}</Opening>);
    rerender(<Opening read={read}>{dialog(1)}</Opening>);
    expect(frames).toEqual(shows);
    await loaded?.(1);
  });
});
