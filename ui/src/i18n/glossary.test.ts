// The glossary check: a term said otherwise than the language's glossary says it, in the pages'
// catalogue or the programs' own, is a fault; the stems of inflected languages take any ending.
import { describe, expect, it } from "vitest";
import { readCatalogue, readSource } from "../../tools/catalogues.mjs";
import { glossaryFaults, readGlossary, readProgramCatalogue, typographyFaults } from "../../tools/glossary.mjs";

const source = readSource();
const pagesOf = (tag: string, changed: Record<string, string> = {}) => {
  const catalogue = { ...readCatalogue(tag), ...changed };
  return Object.fromEntries(Object.entries(catalogue).map(([id, m]) => [id, { english: source[id], translation: m }]));
};

describe("glossary check", () => {
  const cases: { name: string; tag: string; pages?: Record<string, string>; program?: { source: string; translation: string }[]; faults: string[] }[] = [
    { name: "the catalogues as shipped", tag: "fr", faults: [] },
    { name: "a page's grade said otherwise", tag: "fr", pages: { "table.again": "À revoir" }, faults: ['fr table.again: "Again" is not Encore in: À revoir'] },
    {
      name: "the reminder's grade said otherwise",
      tag: "fr",
      program: [{ source: "Good", translation: "Correct" }],
      faults: ['fr (program: "Good"): "Good" is not Bien in: Correct'],
    },
    { name: "a stem with another ending", tag: "ru", pages: { "table.knownColumn": "Известные" }, faults: [] },
    {
      name: "a stem's word replaced",
      tag: "ru",
      pages: { "import.summary": "Строк: {lines}; новых слов: {imported}, повторов: {duplicates}, проблем: {problems}." },
      faults: ['ru import.summary: "duplicate" is not дубликат… in: Строк: {lines}; новых слов: {imported}, повторов: {duplicates}, проблем: {problems}.'],
    },
    { name: "Turkish capitals", tag: "tr", program: [{ source: "Quit", translation: "ÇIK" }], faults: [] },
  ];
  it.each(cases)("$name", ({ tag, pages, program, faults }) => {
    const said = glossaryFaults(tag, pagesOf(tag, pages), program ?? readProgramCatalogue(tag), readGlossary(tag));
    expect(said).toEqual(faults);
  });

  it("French takes non-breaking spaces before : ; ? ! and inside « »", () => {
    expect(typographyFaults("fr", pagesOf("fr"), readProgramCatalogue("fr"))).toEqual([]);
    expect(typographyFaults("fr", pagesOf("fr", { "confirm.title": "Êtes-vous sûr ?" }), [{ source: "Quit", translation: "« Quitter »" }])).toEqual([
      "fr confirm.title: a plain space where French takes a non-breaking one: Êtes-vous sûr ?",
      'fr (program: "Quit"): a plain space where French takes a non-breaking one: « Quitter »',
    ]);
  });

  it("a glossary without a checked term says so", () => {
    const glossary = readGlossary("de")!;
    glossary.delete("Quit");
    expect(glossaryFaults("de", pagesOf("de"), readProgramCatalogue("de"), glossary)).toEqual([
      'de: the glossary does not say how "Quit" is translated',
    ]);
  });
});
