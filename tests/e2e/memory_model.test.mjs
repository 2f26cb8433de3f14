// The memory model fitted to the learner in the real program: a deck whose review history is a
// learner's who forgets sooner than the model's average one, imported; the fit run from the
// progress page, its comparison shown, adopted (the words' due days move), and the way back to
// the defaults (they move back).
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

// 150 words of four reviews each, a few days apart: recalled about two times in three, which
// is well below what the default model expects at those gaps.
function writeDeck(file) {
  const now = Date.now();
  let seed = 7;
  const chance = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  const notes = [];
  for (let i = 0; i < 150; i++) {
    let daysAgo = 80 - (i % 20);
    // A review's id is its moment in milliseconds: each word's own second of the day.
    const at = () => now - daysAgo * day + i * 1000;
    const reviews = [[at(), 3, 0]];
    for (const gap of [2, 6, 15]) {
      daysAgo -= gap;
      reviews.push([at(), chance() < 0.65 ? 3 : 1, 1]);
    }
    notes.push({ type: 20, deck: 10, fields: [`mot${i}`, `word ${i}`], reviews });
  }
  const deck = { decks: { 10: "Forgetful" }, types: { 20: { name: "Basic", fields: ["Front", "Back"] } }, notes };
  execFileSync("/usr/bin/python3", [makeDeck, file], { input: JSON.stringify(deck) });
}

const dueDays = async (topicId) =>
  (await run.main.invoke("get_word_memory", { topicId })).value.map((m) => `${m.id}:${m.due}`).join(",");

test("a fit of the learner's imported history is shown, adopted with the due days it gives, and taken back", async () => {
  const file = join(session.root, "Forgetful.apkg");
  writeDeck(file);
  const imported = await run.main.invoke("import_deck", { path: file, dryRun: false, decks: null, fields: null });
  assert.ok(imported.ok, JSON.stringify(imported));
  const topic = (await run.main.invoke("get_topics")).value.find((t) => t.topic === "Forgetful");
  const before = await dueDays(topic.id);

  await ui.click("a", "Progress");
  await ui.seeText("Your memory model");
  await ui.click("button", "Fit the model to my grades");
  await ui.seeText("Your model predicts your recall", 60_000);
  await ui.click("button", "Use my model");
  await ui.seeText("Reminders are scheduled by a model fitted to your 600 grades");
  await until(async () => (await dueDays(topic.id)) !== before, "the due days of the fitted model");
  assert.equal((await run.main.invoke("get_memory_model")).value.source, "fitted");

  await ui.click("button", "Go back to the default model");
  await ui.seeText("Reminders are scheduled by the model's default weights");
  await until(async () => (await dueDays(topic.id)) === before, "the due days of the default model again");
});
