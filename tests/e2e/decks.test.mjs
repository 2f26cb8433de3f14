// A flashcard deck in the real program: chosen in the program's own file dialog (Qt's, driven
// as a user would), one of its decks and one of its note types left out, the meaning's field
// picked, Japanese readings after their words in each type's preview, imported, and its words
// in the word book with the due days their review history gives them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Session, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const makeDeck = join(dirname(fileURLToPath(import.meta.url)), "lib", "make_deck.py");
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
  await ui.click("button", "Import a deck...");
  // Qt's own dialog on this desktop: the path typed into its file name, then Enter. No window
  // manager here: the dialog is focused directly.
  await until(() => session.isViewable("Import a flashcard deck"), "the file dialog");
  session.x(["xdotool", "search", "--name", "^Import a flashcard deck$", "windowfocus", "--sync"]);
  session.x(["xdotool", "key", "--clearmodifiers", "ctrl+a"]);
  session.x(["xdotool", "type", "--delay", "5", file]);
  session.x(["xdotool", "key", "Return"]);

  await ui.seeText("5 notes, 2 with history, 0 already in your word book");
  await ui.seeText("1 note, 1 with history, 0 already in your word book");
  await ui.seeText("Meaning: cat");
  assert.ok(await previewed("ねこ"), "the reading is the meaning until another field is picked");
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
  const due = await ui.js(`Object.fromEntries([...document.querySelectorAll("tbody tr")].map((r) => [r.cells[0].textContent, r.querySelector("td[data-due]").textContent]))`);
  const memoryOf = (word) => memory.get(words.find((w) => w.word === word).id);
  assert.deepEqual([memoryOf("猫").grades, memoryOf("犬").grades], [2, 3]);
  for (const word of ["猫", "犬"]) {
    assert.match(due[word], new RegExp(`^${memoryOf(word).due}( \\(overdue\\))?$`), word);
  }
  assert.ok(memoryOf("犬").due > memoryOf("猫").due, "three easy reviews keep a word longer than two good ones");
  assert.equal(due["食べる"], "New");
});
