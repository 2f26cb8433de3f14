import { describe, expect, it } from "vitest";
import { fieldLabel, fileName, importedAside, importedInWords } from "./deckImport";

const summary = (counts: Partial<Record<"topics" | "added" | "duplicates" | "withHistory" | "known" | "skipped" | "media" | "repeated", number>>) =>
  ({ topics: 0, added: 0, duplicates: 0, withHistory: 0, known: 0, skipped: 0, media: 0, repeated: 0, ...counts });

describe("an import in words", () => {
  it.each([
    [{ added: 1204, topics: 3, withHistory: 1180, duplicates: 24, repeated: 3 },
      "1,204 words added to 3 topics, 1,180 with their review history, 24 already in your word book, 3 twice in the deck"],
    [{ added: 1, topics: 1, withHistory: 1, duplicates: 1 }, "1 word added to 1 topic, 1 with its review history, 1 already in your word book"],
    // Into topics the book had already: none made, none named.
    [{ added: 2, duplicates: 1_000_000 }, "2 words added, 1,000,000 already in your word book"],
    [{ duplicates: 5 }, "No words added, 5 already in your word book"],
    [{ added: 3, repeated: 1 }, "3 words added, 1 twice in the deck"],
  ])("%o says %s", (counts, text) => {
    expect(importedInWords(summary(counts))).toBe(text);
  });

  it.each([
    [{}, null],
    [{ known: 1, skipped: 1, media: 1 }, "1 word suspended in the deck marked known; 1 note without a word left out; 1 sound or image file not imported."],
    [{ known: 2500, media: 12 }, "2,500 words suspended in the deck marked known; 12 sound and image files not imported."],
  ])("%o adds %s", (counts, text) => {
    expect(importedAside(summary(counts))).toBe(text);
  });
});

describe("a field offered", () => {
  const type = { name: "Basic", fields: ["Front", "Back", "Notes"], sample: ["chat", "cat\nfeline", ""], notes: 1, preview: [] };
  it.each([
    [0, "Front: chat"],
    [1, "Back: cat / feline"],
    [2, "Notes (empty)"],
  ])("field %i reads %s", (index, label) => {
    expect(fieldLabel(type, index)).toBe(label);
  });

  it("is cut to one short line", () => {
    expect(fieldLabel({ name: "T", fields: ["F"], sample: ["x".repeat(120)], notes: 1, preview: [] }, 0)).toBe(`F: ${"x".repeat(39)}\u2026`);
  });
});

it.each([["/home/ada/Japanese Core.apkg", "Japanese Core.apkg"], ["C:\\Users\\ada\\all.colpkg", "all.colpkg"]])("the file of %s is %s", (path, name) => {
  expect(fileName(path)).toBe(name);
});
