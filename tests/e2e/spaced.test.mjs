// Spaced repetition in the real program through the notification server: a reminder carries
// Again and Good, a grade from it reaches the memory, the progress, the word book and every page,
// answers that are not ours or come twice grade nothing, a new reminder takes the old one's
// place, a quiz shows the meaning only when asked, and Undo on the confirmation takes the grade
// back.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");
let session;

after(async () => {
  await session?.stop();
});

// One test minute is long enough that the test answers a reminder before the next one comes.
async function start(preferences) {
  await session?.stop();
  session = await Session.start();
  await session.startAccountServer();  // the test build, for its short minute, needs one
  const run = await session.launch({ command: testProgram, minuteMs: 1500 });
  const page = run.main;
  for (const [word, meaning] of [["un", "one"], ["deux", "two"], ["trois", "three"]]) {
    await page.invoke("add_word", { word, meaning, topic: "Nombres" });
  }
  await page.invoke("toggle_topic", { topic: "Nombres" });
  const topicId = (await page.invoke("get_topics")).value[0].id;
  await page.evaluate(`window.__graded = [];
    window.__QUILLORY__.listen("word-graded", ({ payload }) => window.__graded.push(payload)).then(() => true)`);
  assert.equal((await page.invoke("update_preferences", preferences)).ok, true);
  return { run, page, topicId, ui: new Ui(page) };
}

const ours = () => session.notifications.filter((n) => n.app_name === "Quillory");
const memory = async (page, topicId) => (await page.invoke("get_word_memory", { topicId })).value;
// The newest notification the server gave this id.
const latest = (id) => ours().filter((n) => n.id === id).at(-1);

test("a reminder is graded from its notification once, confirmed with a way back, and closed for the next", async () => {
  const { page, topicId, ui } = await start({ spaced: true });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  await until(() => ours().length >= 2, "two reminders", 30000);
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  const [first, second] = ours();
  assert.deepEqual(first.actions, ["default", "Open", "again", "Again", "good", "Good"]);
  // Still on screen, the first is closed before the next comes as a notification of its own.
  assert.equal(second.replaces_id, 0);
  assert.notEqual(second.id, first.id);
  assert.ok(session.closed.includes(first.id));
  await sleep(300);
  const card = ours().at(-1);
  const word = card.summary;
  const wordId = (await page.invoke("get_words_page", {
    params: { topicId, sortField: "word", sortDirection: "asc", search: word }, offset: 0, limit: 10 })).value.words[0].id;

  // Buttons of another program's notification, or not our own: nothing. The server tells the
  // program of its buttons in order, so the first notification after them answers Good.
  const before = ours().length;
  session.invokeAction(999, "again");
  session.invokeAction(card.id, "reply");
  session.invokeAction(card.id, "good");
  const confirmation = await until(() => ours().length > before && ours()[before], "the confirmation");
  const confirmedAt = performance.now();
  assert.equal(confirmation.summary, word);
  assert.match(confirmation.body, /^Good\nNext: in 2 days$/);
  assert.deepEqual(confirmation.actions, ["default", "Open", "undo", "Undo"]);
  // A notification of its own, the card closed first.
  assert.equal(confirmation.replaces_id, 0);
  assert.ok(session.closed.includes(card.id));
  const graded = await memory(page, topicId);
  assert.equal(graded.length, 1);
  assert.equal(graded[0].id, wordId);
  assert.equal(graded[0].grades, 1);
  await until(async () => (await page.evaluate("window.__graded.length")) === 1, "the word-graded event");
  assert.deepEqual(await page.evaluate("window.__graded[0]"), { id: wordId, due: graded[0].due });
  assert.equal((await page.invoke("get_progress")).value.gradedToday, 1);

  // The same button again: nothing more (the undo below, told after it, leaves the word new).
  session.invokeAction(card.id, "good");

  // The word book shows the due date in its row (the topic list read anew since the words came).
  await ui.click("a", "Progress");
  await ui.seeText("Graded today");
  await ui.click("a", "Words");
  await ui.click("a", "Nombres");
  await until(() => ui.js(`[...document.querySelectorAll("tbody tr")].some((r) =>
    r.cells[0]?.textContent === ${JSON.stringify(word)} && r.querySelector("td[data-due]")?.textContent === ${JSON.stringify(graded[0].due)})`),
  "the due date in the word book");
  mkdirSync(screenshots, { recursive: true });
  session.screenshot(join(screenshots, "spaced-wordbook.png"), "Quillory");

  // Undo on the confirmation, pressed as a learner who read it (an answer in its first second is
  // taken for the end of a double click): the word new again, the reminder back in its place.
  await sleep(Math.max(0, 1100 - (performance.now() - confirmedAt)));
  const beforeUndo = ours().length;
  session.invokeAction(confirmation.id, "undo");
  const back = await until(() => ours().length > beforeUndo && ours().at(-1), "the reminder back");
  assert.equal(back.summary, word);
  assert.deepEqual(back.actions, first.actions);
  assert.deepEqual(ours().slice(ours().indexOf(confirmation) + 1), [back], "nothing but the reminder back since the grade");
  assert.deepEqual(await memory(page, topicId), [], "one grade, taken back");
  await until(async () => (await page.evaluate("window.__graded.length")) === 2, "the event of the undo");

  // Dismissed, it grades nothing: the next reminder's Good, told after that button, is
  // confirmed once the button was handled, and is then the only grade.
  session.closeNotification(back.id, 2);
  session.invokeAction(back.id, "again");
  const beforeNext = ours().length;
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  const next = await until(() => ours().length > beforeNext && ours().at(-1), "the next reminder", 30000);
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  const beforeGood = ours().length;
  session.invokeAction(next.id, "good");
  await until(() => ours().length > beforeGood, "the next reminder's confirmation");
  const nextId = (await page.invoke("get_words_page", {
    params: { topicId, sortField: "word", sortDirection: "asc", search: next.summary }, offset: 0, limit: 10 })).value.words[0].id;
  assert.deepEqual((await memory(page, topicId)).map((m) => [m.id, m.grades]), [[nextId, 1]]);
});

test("a quiz reminder shows the meaning only after Show Meaning, then grades as any other", async () => {
  const { page, topicId } = await start({ spaced: true, quiz: true });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  const quiz = await until(() => ours()[0], "a reminder", 30000);
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  await sleep(300);
  const card = latest(quiz.id);
  assert.equal(card.body, "[Nombres]");
  assert.deepEqual(card.actions, ["show", "Show Meaning"]);
  const before = ours().length;
  session.invokeAction(card.id, "show");
  const full = await until(() => ours().length > before && ours().at(-1), "the meaning");
  assert.equal(full.summary, card.summary);
  assert.match(full.body, /^(one|two|three)\n\[Nombres\]$/);
  assert.deepEqual(full.actions, ["default", "Open", "again", "Again", "good", "Good"]);
  assert.deepEqual(await memory(page, topicId), []);
  session.invokeAction(full.id, "again");
  await until(async () => (await memory(page, topicId)).length === 1, "the grade");
  assert.equal((await memory(page, topicId))[0].lapses, 0);
});
