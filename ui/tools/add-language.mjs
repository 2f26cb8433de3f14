// A new language for the pages, in one command:
//   npm run i18n:add -- <BCP 47 tag> "<the language's name in itself>" [rtl]
// It offers the language in Settings, starts its catalogue as a copy of the English source and
// its glossary from a template; the catalogue check then lists what is left to do (plural
// forms of the language among them) until every message is translated.
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { catalogueDir, readLanguages, readSource, ui } from "./catalogues.mjs";

const [tag, name, dir] = process.argv.slice(2);
if (!tag || !name || (dir && dir !== "rtl")) {
  console.error('usage: npm run i18n:add -- <tag> "<name in itself>" [rtl]');
  process.exit(2);
}
try {
  if (Intl.getCanonicalLocales(tag)[0] !== tag) throw new Error(`write it ${Intl.getCanonicalLocales(tag)[0]}`);
} catch (error) {
  console.error(`${tag} is not a BCP 47 tag as written here: ${error.message}`);
  process.exit(2);
}
const catalogue = join(catalogueDir, `${tag}.json`);
if (existsSync(catalogue)) {
  console.error(`${tag} has a catalogue already`);
  process.exit(1);
}

const languages = readLanguages();
if (!languages.some((l) => l.tag === tag)) {
  languages.push(dir ? { tag, name, dir } : { tag, name });
  // One language a line, as the file is kept.
  const line = (l) => `  { ${Object.entries(l).map(([k, v]) => `${JSON.stringify(k)}: ${JSON.stringify(v)}`).join(", ")} }`;
  writeFileSync(join(ui, "src/i18n/languages.json"), `[\n${languages.map(line).join(",\n")}\n]\n`);
}
writeFileSync(catalogue, `${JSON.stringify(readSource(), null, 2)}\n`);
// The key terms every language's glossary records, to be filled in before the messages.
// Again, Good, known, duplicate and Quit are checked in both kinds of catalogue.
const terms = ["topic", "word book", "reminder", "Again", "Good", "due", "known", "duplicate", "Quit", "grade (verb)",
  "spaced repetition", "quiet hours", "notification area (tray)", "backup"];
const glossary = [`# ${name} (${tag}): glossary`, "", "The terms every text of Quillory in this language uses, on the pages, in the tray and on the",
  "reminders: the pages' catalogue and the programs' own (translations/) follow it alike. Forms a text",
  "may use are separated by \" / \"; a form ending in \"…\" is a stem any ending completes.", "", `| English | ${name} | Note |`, "| --- | --- | --- |", ...terms.map((term) => `| ${term} |  |  |`)];
writeFileSync(join(catalogueDir, `${tag}.glossary.md`), `${glossary.join("\n")}\n`);
console.log(`${tag}: src/i18n/catalogues/${tag}.json and ${tag}.glossary.md to translate; npm run i18n:check says what is left`);
