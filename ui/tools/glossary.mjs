// Each language's glossary (src/i18n/catalogues/<tag>.glossary.md), the one list of its key
// terms that both kinds of catalogue follow: the pages' (<tag>.json) and the programs' own
// (translations/quillory_<tag>.ts, the tray, the reminder cards and the window titles).
//
// A glossary row is `| English | translation | note |`. The translation cell gives the forms a
// text may use, separated by " / "; a form ending in "…" is a stem that any ending completes
// (inflected languages), and words in parentheses are notes. The terms below are checked: a
// message whose English says the term must say one of the language's forms.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { catalogueDir, ui } from "./catalogues.mjs";

/** The checked terms: the glossary's English cell, and where an English text says it. */
export const checkedTerms = [
  { term: "Again", says: /\bAgain\b/ },
  { term: "Good", says: /\bGood\b/ },
  { term: "known", says: /\bknown\b/i },
  { term: "duplicate", says: /\bduplicates?\b/i },
  { term: "Quit", says: /\bQuit\b/ },
];

/** A glossary's rows, English term → the forms allowed ([] when the file has no such row). */
export function readGlossary(tag, dir = catalogueDir) {
  const path = join(dir, `${tag}.glossary.md`);
  if (!existsSync(path)) return null;
  const terms = new Map();
  for (const line of readFileSync(path, "utf8").split("\n")) {
    const cells = line.split("|").map((c) => c.trim());
    if (cells.length < 4 || cells[1] === "English" || cells[1].startsWith("---")) continue;
    const forms = cells[2].replace(/\([^)]*\)/g, "").replace(/"/g, "").split(" / ").map((f) => f.trim()).filter(Boolean);
    terms.set(cells[1], forms);
  }
  return terms;
}

const lower = (text, tag) => text.normalize("NFC").toLocaleLowerCase(tag);

/** Whether a translation says one of the forms. */
export function says(translation, forms, tag) {
  const text = lower(translation, tag);
  return forms.some((form) => {
    const stem = form.endsWith("…");
    const wanted = lower(stem ? form.slice(0, -1) : form, tag);
    return text.includes(wanted);
  });
}

/** The programs' catalogue of a language: [{ source, translation }], entities decoded. */
export function readProgramCatalogue(tag, dir = join(ui, "../translations")) {
  const path = join(dir, `quillory_${tag.replaceAll("-", "_")}.ts`);
  if (!existsSync(path)) return [];
  const decode = (t) => t.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, "&");
  const messages = [];
  for (const m of readFileSync(path, "utf8").matchAll(/<message[^>]*>([\s\S]*?)<\/message>/g)) {
    const source = m[1].match(/<source>([\s\S]*?)<\/source>/);
    const translation = m[1].match(/<translation[^>]*>([\s\S]*?)<\/translation>/);
    if (!source || !translation) continue;
    const forms = [...translation[1].matchAll(/<numerusform>([\s\S]*?)<\/numerusform>/g)].map((f) => decode(f[1]));
    messages.push({ source: decode(source[1]), translation: forms.length > 0 ? forms.join(" ") : decode(translation[1]) });
  }
  return messages;
}

/**
 * Every place a language's catalogues translate a checked term otherwise than its glossary:
 * texts like "fr known (program: "Mark as known"): says none of connu…".
 */
export function glossaryFaults(tag, pages, program, glossary) {
  const faults = [];
  if (!glossary) return [`${tag}: has no glossary (${tag}.glossary.md)`];
  for (const { term, says: englishSays } of checkedTerms) {
    const forms = glossary.get(term);
    if (!forms || forms.length === 0) {
      faults.push(`${tag}: the glossary does not say how "${term}" is translated`);
      continue;
    }
    const check = (where, english, translation) => {
      if (englishSays.test(english) && !says(translation, forms, tag)) {
        faults.push(`${tag} ${where}: "${term}" is not ${forms.join(" / ")} in: ${translation}`);
      }
    };
    for (const [id, { english, translation }] of Object.entries(pages)) check(id, english, translation);
    for (const { source, translation } of program) check(`(program: ${JSON.stringify(source)})`, source, translation);
  }
  return faults;
}

/**
 * French sets : ; ? ! and the inside of « » off with a space no line break takes (non-breaking
 * before : and inside « », narrow before ; ? !); a plain space there is a fault.
 */
export function typographyFaults(tag, pages, program) {
  if (tag.split("-")[0] !== "fr") return [];
  const faults = [];
  const check = (where, text) => {
    if (/ [:;?!»]|« /.test(text)) faults.push(`${tag} ${where}: a plain space where French takes a non-breaking one: ${text}`);
  };
  for (const [id, { translation }] of Object.entries(pages)) check(id, translation);
  for (const { source, translation } of program) check(`(program: ${JSON.stringify(source)})`, translation);
  return faults;
}
