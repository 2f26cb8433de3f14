// A flashcard deck in the real program: chosen in the program's own file dialog (Qt's, driven
// as a user would), one of its decks and one of its note types left out, the meaning's field
// picked, Japanese readings after their words in each type's preview, imported, and its words
// in the word book with the due days their review history gives them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Session, settles, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const makeDeck = join(here, "lib", "make_deck.py");
// The files the flashcard program itself wrote, kept beside the repository.
const realDecks = join(here, "..", "..", "..", "shared", "decks");
const day = 86_400_000;

let session;
let run;
let ui;

before(async () => {
  session = await Session.start();
  run = await session.launch();
  ui = new Ui(run.main);
});

after(async () => {
  await session?.stop();
});

// Two decks, a note type whose third field is the meaning and one whose words carry their
// readings as markup; reviews days back from now.
function writeDeck(file) {
  const now = Date.now();
  const reviews = (...list) => list.map(([daysAgo, ease]) => [now - daysAgo * day, ease, 1]);
  const deck = {
    decks: { 10: "Japanese::Core 2k", 11: "Kanji" },
    types: { 20: { name: "Japanese", fields: ["Expression", "Reading", "Meaning"] }, 21: { name: "Basic", fields: ["Front", "Back"] } },
    notes: [
      { type: 21, deck: 10, fields: ["<ruby>漢字<rt>かんじ</rt></ruby>", "Chinese characters"] },
      { type: 21, deck: 10, fields: [" 東京[とうきょう]", "Tokyo"] },
      { type: 20, deck: 10, fields: ["猫", "ねこ", "cat"], reviews: reviews([12, 3], [4, 3]) },
      { type: 20, deck: 10, fields: ["犬", "いぬ", "<b>dog</b>"], reviews: reviews([30, 4], [20, 4], [2, 4]) },
      { type: 20, deck: 10, fields: ["食べる", "たべる", "to eat"] },
      { type: 20, deck: 11, fields: ["水", "みず", "water"], reviews: reviews([1, 3]) },
    ],
  };
  execFileSync("/usr/bin/python3", [makeDeck, file], { input: JSON.stringify(deck) });
}

// The program's own file dialog, given a path as a user types it.
async function chooseDeck(file) {
  await ui.click("button", "Import a deck...");
  // Qt's own dialog on this desktop: the path typed into its file name, then Enter. No window
  // manager here: the dialog is focused directly.
  await until(() => session.isViewable("Import a flashcard deck"), "the file dialog");
  session.x(["xdotool", "search", "--name", "^Import a flashcard deck$", "windowfocus", "--sync"]);
  session.x(["xdotool", "key", "--clearmodifiers", "ctrl+a"]);
  session.x(["xdotool", "type", "--delay", "5", file]);
  session.x(["xdotool", "key", "Return"]);
}

const pick = (label, value) => ui.js(`(() => {
  const select = document.querySelector(${JSON.stringify(`select[aria-label="${label}"]`)});
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, ${JSON.stringify(value)});
  select.dispatchEvent(new Event("change", { bubbles: true }));
  return true;
})()`);
const previewed = (text) => ui.js(`[...document.querySelectorAll('[role="dialog"] td')].some((td) => td.textContent === ${JSON.stringify(text)})`);

test("a deck chosen in the file dialog, its fields picked, imported with its history as each word's due day", async () => {
  const file = join(session.root, "Japanese.apkg");
  writeDeck(file);
  await chooseDeck(file);

  await ui.seeText("5 notes, 2 with history, 0 already in your word book");
  await ui.seeText("1 note, 1 with history, 0 already in your word book");
  await ui.seeText("Meaning: cat");
  await until(() => previewed("ねこ"), "the reading as the meaning until another field is picked");
  // Each note type's own words, their readings after them rather than run into them.
  assert.ok(await previewed("漢字（かんじ）") && await previewed("東京（とうきょう）"), "readings in parentheses");
  await ui.click("label", "Don't import these notes");  // the first type listed: Basic
  await until(async () => !(await previewed("漢字（かんじ）")), "the preview without the type left out");
  await pick("Meaning field of Japanese", "2");
  await until(() => previewed("dog"), "the preview with the meaning field");
  await ui.click('input[type="checkbox"]', "Kanji");
  await until(async () => !(await previewed("水")), "the preview without the deck left out");
  await until(() => ui.js(`!document.querySelector('[role="dialog"] button.btn-primary').disabled`), "the preview for the choice");
  await ui.click("button", "Import");
  await ui.seeText("3 words added to 1 topic, 2 with their review history");
  await ui.click("button", "Close");

  const topics = (await run.main.invoke("get_topics")).value;
  assert.deepEqual(topics.map((t) => t.topic), ["Japanese::Core 2k"]);
  await ui.click("a", "Japanese::Core 2k");
  await ui.seeText("Back to Words page");
  await until(async () => (await ui.rows()).length === 3, "the topic's words");
  assert.deepEqual(await ui.rows(), [["犬", "dog"], ["猫", "cat"], ["食べる", "to eat"]]);

  // Each reviewed word's due day is its memory's, grown from its reviews; the other is new.
  const memory = new Map((await run.main.invoke("get_word_memory", { topicId: topics[0].id })).value.map((m) => [m.id, m]));
  const words = (await run.main.invoke("get_words_page", {
    params: { topicId: topics[0].id, sortField: "word", sortDirection: "asc", search: null }, offset: 0, limit: 10 })).value.words;
  const memoryOf = (word) => memory.get(words.find((w) => w.word === word).id);
  // The memory comes to the page in an answer of its own, after the words.
  const due = await settles(() => ui.js(`Object.fromEntries([...document.querySelectorAll("tbody tr")].map((r) => [r.cells[0].textContent, r.querySelector("td[data-due]").textContent]))`),
    (shown) => shown["猫"] !== "New" && shown["犬"] !== "New", "the reviewed words' due days");
  assert.deepEqual([memoryOf("猫").grades, memoryOf("犬").grades], [2, 3]);
  for (const word of ["猫", "犬"]) {
    assert.match(due[word], new RegExp(`^${memoryOf(word).due}( \\(overdue\\))?$`), word);
  }
  assert.ok(memoryOf("犬").due > memoryOf("猫").due, "three easy reviews keep a word longer than two good ones");
  assert.equal(due["食べる"], "New");
});

// The two packages the flashcard program wrote: its 2.0 line's (schema 11) and its current
// line's (schema 18 in Zstandard, names in its own collation), each previewed with its decks
// and first words, then imported whole.
test("the flashcard program's own exports, old and current, previewed and imported", async () => {
  const decks = [
    { file: "ap_gov_vocab_anki11.apkg", counts: ["242 notes, 0 with history, 0 already in your word book"],
      first: ["unalienable", "A human right based on nature or God."], done: "242 words added to 1 topic",
      topics: ["Gov Vocab"] },
    { file: "example_music_intervals.apkg",
      counts: ["59 notes, 0 with history", "82 notes, 0 with history", "97 notes, 0 with history", "102 notes, 0 with history"],
      first: ["The perfect 5th of C is...", "G"], done: "340 words added to 4 topics",
      topics: ["Music Intervals::1/ Easy - major 2nd, 3rd, perfect 5th", "Music Intervals::2/ Middle - minor 2nd, perfect 4th, 6th, 7th",
        "Music Intervals::3/ Hard - uncommon notes, aug / dim 4th, 5th, 7th", "Music Intervals::4/ Chords - 9th, 11th, 13th"] },
  ];
  // From wherever the test before left the main window: the list of topics.
  if (await ui.js(`document.body.innerText.includes("Back to Words page")`)) await ui.click("a", "Back to Words page");
  for (const deck of decks) {
    const before = (await run.main.invoke("get_topics")).value.map((t) => t.topic);
    await chooseDeck(join(realDecks, deck.file));
    for (const counts of deck.counts) await ui.seeText(counts);
    await until(() => previewed(deck.first[0]), `the first word of ${deck.file}`);
    assert.ok(await previewed(deck.first[1]), `the first meaning of ${deck.file}`);
    await until(() => ui.js(`!document.querySelector('[role="dialog"] button.btn-primary').disabled`), "the preview");
    await ui.click("button", "Import");
    await ui.seeText(deck.done);
    await ui.click("button", "Close");
    const topics = (await run.main.invoke("get_topics")).value.map((t) => t.topic).filter((t) => !before.includes(t));
    assert.deepEqual(topics.sort(), deck.topics);
  }
});
