// The catalogues' check: the source is what the code says (FormatJS's extraction, when its CLI
// runs on this Node.js), every language has every message of the source and nothing else,
// every message parses as ICU MessageFormat, uses the source's placeholders, and each plural
// covers the language's CLDR categories; and the language's glossary terms are said as its
// glossary says them, in the pages' catalogue and the programs' own alike. Prints every fault,
// then fails if there was one.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parse, TYPE } from "@formatjs/icu-messageformat-parser";
import { catalogueDir, readCatalogue, readLanguages, readSource, sourceTag, translatedTags, ui } from "./catalogues.mjs";
import { glossaryFaults, readGlossary, readProgramCatalogue, typographyFaults } from "./glossary.mjs";

const faults = [];

/** The placeholders and tags a message uses, and each plural's categories. */
function shape(elements, found = { names: new Set(), plurals: [] }) {
  for (const element of elements) {
    if (element.type === TYPE.literal || element.type === TYPE.pound) continue;
    found.names.add(element.type === TYPE.tag ? `<${element.value}>` : element.value);
    if (element.type === TYPE.tag) shape(element.children, found);
    if (element.type === TYPE.plural || element.type === TYPE.select) {
      if (element.type === TYPE.plural) found.plurals.push({ name: element.value, keys: Object.keys(element.options), ordinal: element.pluralType === "ordinal" });
      for (const option of Object.values(element.options)) shape(option.value, found);
    }
  }
  return found;
}

function parsed(tag, id, message) {
  try {
    return parse(message);
  } catch (error) {
    faults.push(`${tag} ${id}: does not parse (${error.message}): ${message}`);
    return null;
  }
}

function checkPlurals(tag, id, plurals) {
  for (const { name, keys, ordinal } of plurals) {
    const categories = new Intl.PluralRules(tag, { type: ordinal ? "ordinal" : "cardinal" }).resolvedOptions().pluralCategories;
    const missing = categories.filter((c) => !keys.includes(c));
    if (missing.length > 0) faults.push(`${tag} ${id}: the plural of {${name}} lacks ${missing.join(", ")}`);
    const strange = keys.filter((k) => !k.startsWith("=") && !categories.includes(k));
    if (strange.length > 0) faults.push(`${tag} ${id}: the plural of {${name}} has ${strange.join(", ")}, which ${tag} does not use`);
  }
}

// The source as the code has it.
const cli = join(ui, "node_modules/.bin/formatjs");
const cliRuns = Number(process.versions.node.split(".")[0]) >= 20 && existsSync(cli);
if (cliRuns) {
  const dir = mkdtempSync(join(tmpdir(), "quillory-extract-"));
  try {
    execFileSync(cli, ["extract", "src/**/*.{ts,tsx}", "--ignore", "src/**/*.test.*", "--out-file", join(dir, "en.json")], { cwd: ui, stdio: "inherit" });
    const extracted = JSON.parse(readFileSync(join(dir, "en.json"), "utf8"));
    const stored = JSON.parse(readFileSync(join(catalogueDir, `${sourceTag}.json`), "utf8"));
    if (JSON.stringify(extracted) !== JSON.stringify(stored)) {
      faults.push(`${sourceTag}.json is not what the code says: run npm run i18n:extract`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const source = readSource();
const sourceShapes = {};
for (const [id, message] of Object.entries(source)) {
  const elements = parsed(sourceTag, id, message);
  if (!elements) continue;
  sourceShapes[id] = shape(elements);
  checkPlurals(sourceTag, id, sourceShapes[id].plurals);
}

const offered = readLanguages().map((l) => l.tag).filter((tag) => tag !== sourceTag).sort();
const files = translatedTags();
for (const tag of offered) if (!files.includes(tag)) faults.push(`${tag}: offered in languages.json, but has no catalogue`);
for (const tag of files) if (!offered.includes(tag)) faults.push(`${tag}: has a catalogue, but languages.json does not offer it`);
for (const tag of files) {
  if (!existsSync(join(catalogueDir, `${tag}.glossary.md`))) faults.push(`${tag}: has no glossary (${tag}.glossary.md)`);
}
// The program takes a language only when it speaks it too: its list and its own catalogues.
const program = join(ui, "..");
const spoken = readFileSync(join(program, "src/core/languages.hpp"), "utf8").match(/supported_languages = \{([^}]*)\}/);
const programTags = spoken ? [...spoken[1].matchAll(/"([^"]+)"/g)].map((m) => m[1]) : [];
for (const tag of offered) {
  if (!programTags.includes(tag)) faults.push(`${tag}: offered in languages.json, but not in supported_languages (src/core/languages.hpp)`);
  const qt = join(program, "translations", `quillory_${tag.replaceAll("-", "_")}.ts`);
  if (!existsSync(qt)) faults.push(`${tag}: has no catalogue of the program's own words (run scripts/update-translations.sh ${tag})`);
}
for (const tag of programTags) {
  if (tag !== sourceTag && !offered.includes(tag)) faults.push(`${tag}: spoken by the program, but languages.json does not offer it`);
}

const sizes = [];
for (const tag of files) {
  const catalogue = readCatalogue(tag);
  for (const id of Object.keys(source)) if (!(id in catalogue)) faults.push(`${tag} ${id}: missing`);
  for (const [id, message] of Object.entries(catalogue)) {
    if (!(id in source)) {
      faults.push(`${tag} ${id}: not in the source`);
      continue;
    }
    if (typeof message !== "string") {
      faults.push(`${tag} ${id}: not a text`);
      continue;
    }
    const elements = parsed(tag, id, message);
    if (!elements || !sourceShapes[id]) continue;
    const { names, plurals } = shape(elements);
    const wanted = [...sourceShapes[id].names].sort().join(" ");
    const got = [...names].sort().join(" ");
    if (wanted !== got) faults.push(`${tag} ${id}: uses ${got || "no placeholders"}, the source ${wanted || "none"}`);
    checkPlurals(tag, id, plurals);
  }
  sizes.push(`${tag} ${readFileSync(join(catalogueDir, `${tag}.json`)).length} B`);
  const pages = Object.fromEntries(
    Object.entries(catalogue).filter(([id, m]) => id in source && typeof m === "string").map(([id, m]) => [id, { english: source[id], translation: m }]),
  );
  const program = readProgramCatalogue(tag);
  faults.push(...glossaryFaults(tag, pages, program, readGlossary(tag)), ...typographyFaults(tag, pages, program));
}

console.log(`catalogues: ${Object.keys(source).length} messages, ${files.length} languages${cliRuns ? "" : " (extraction not compared: FormatJS's CLI needs Node.js 20)"}`);
console.log(`  ${sizes.join(", ")}`);
if (faults.length > 0) {
  for (const fault of faults) console.error(`  ${fault}`);
  console.error(`catalogues: ${faults.length} faults`);
  process.exit(1);
}
