// The pages' catalogues as the build, the check and the translators' command read them:
// src/i18n/catalogues/en.json is the source (extracted from the code by FormatJS's CLI, with a
// description for each message), every other <tag>.json maps the same ids to that language's
// ICU messages, and src/i18n/languages.json lists the languages the Settings page offers.
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parse, TYPE } from "@formatjs/icu-messageformat-parser";

export const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
export const catalogueDir = join(ui, "src/i18n/catalogues");
export const sourceTag = "en";

/** The languages offered: `{ tag, name, dir? }`, the source first. */
export const readLanguages = () => JSON.parse(readFileSync(join(ui, "src/i18n/languages.json"), "utf8"));

/** The source messages, id → English ICU message. */
export function readSource() {
  const extracted = JSON.parse(readFileSync(join(catalogueDir, `${sourceTag}.json`), "utf8"));
  return Object.fromEntries(Object.entries(extracted).map(([id, m]) => [id, m.defaultMessage]));
}

/** One translation, id → ICU message. */
export const readCatalogue = (tag) => JSON.parse(readFileSync(join(catalogueDir, `${tag}.json`), "utf8"));

/** The tags of every catalogue file but the source's. */
export const translatedTags = () =>
  readdirSync(catalogueDir).filter((f) => f.endsWith(".json") && f !== `${sourceTag}.json`).map((f) => f.slice(0, -5)).sort();

/** Each message parsed, as `formatjs compile --ast` writes it: the page formats them without a parser. */
export function compile(messages) {
  return Object.fromEntries(Object.entries(messages).map(([id, message]) => [id, parse(message)]));
}

// Test builds only: pseudo-languages made from the source. Every letter accented, every text
// about 40 % longer and bracketed, so a text that did not come from the catalogue, or that
// does not fit its box, shows on screen.
export const pseudoLanguages = [
  { tag: "en-XA", name: "[Àççéñţéð Éñĝļîšĥ]" },
  { tag: "ar-XB", name: "[ßîðî Éñĝļîšĥ]", dir: "rtl" },
];

const accents = {
  a: "å", b: "ƀ", c: "ç", d: "ð", e: "é", f: "ƒ", g: "ĝ", h: "ĥ", i: "î", j: "ĵ", k: "ķ", l: "ļ", m: "ɱ",
  n: "ñ", o: "ö", p: "þ", q: "ǫ", r: "ŕ", s: "š", t: "ţ", u: "û", v: "ṽ", w: "ŵ", x: "ẋ", y: "ý", z: "ž",
  A: "Å", B: "Ɓ", C: "Ç", D: "Ð", E: "É", F: "Ƒ", G: "Ĝ", H: "Ĥ", I: "Î", J: "Ĵ", K: "Ķ", L: "Ļ", M: "Ṁ",
  N: "Ñ", O: "Ö", P: "Þ", Q: "Ǫ", R: "Ŕ", S: "Š", T: "Ţ", U: "Û", V: "Ṽ", W: "Ŵ", X: "Ẋ", Y: "Ý", Z: "Ž",
};
const accent = (text) => text.replace(/[A-Za-z]/g, (c) => accents[c]);

function pseudoElements(elements) {
  return elements.map((element) => {
    if (element.type === TYPE.literal) return { ...element, value: accent(element.value) };
    if (element.type === TYPE.tag) return { ...element, children: pseudoElements(element.children) };
    if (element.type === TYPE.plural || element.type === TYPE.select) {
      const options = Object.fromEntries(Object.entries(element.options).map(([k, o]) => [k, { ...o, value: pseudoElements(o.value) }]));
      return { ...element, options };
    }
    return element;
  });
}

/** The letters of a message's own text, placeholders left out: what the lengthening is measured on. */
function textLength(elements) {
  let length = 0;
  for (const element of elements) {
    if (element.type === TYPE.literal) length += element.value.length;
    else if (element.type === TYPE.tag) length += textLength(element.children);
    else if (element.type === TYPE.plural || element.type === TYPE.select) length += textLength(element.options.other?.value ?? []);
  }
  return length;
}

/** The pseudo-language of the source: "Add Word" is "[Åðð Ŵöŕð ~~~]". */
export function pseudoCompile(source) {
  return Object.fromEntries(Object.entries(source).map(([id, message]) => {
    const elements = parse(message);
    const padding = " " + "~".repeat(Math.max(1, Math.round(textLength(elements) * 0.4) - 1));
    return [id, [{ type: TYPE.literal, value: "[" }, ...pseudoElements(elements), { type: TYPE.literal, value: `${padding}]` }]];
  }));
}
