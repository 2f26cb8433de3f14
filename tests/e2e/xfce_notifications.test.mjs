// Cards on Xfce's own notification server: each is sent to wait for its answer, and Again
// pressed on the real bubble grades the word once and is confirmed in the card's place.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { Session, until, testProgram } from "./lib/desktop.mjs";

let session;

after(async () => {
  await session?.stop();
});

test("Again pressed on Xfce's bubble grades once; the cards wait for their answer", async () => {
  session = await Session.start({ notifications: "xfce4-notifyd" });
  await session.startAccountServer();  // the test build, for its short minute, needs one
  const run = await session.launch({ command: testProgram, minuteMs: 1500 });
  const page = run.main;
  await page.invoke("add_word", { word: "soleil", meaning: "sun", topic: "Ciel" });
  await page.invoke("toggle_topic", { topic: "Ciel" });
  const topicId = (await page.invoke("get_topics")).value[0].id;
  await page.evaluate(`window.__graded = [];
    window.__QUILLORY__.listen("word-graded", ({ payload }) => window.__graded.push(payload)).then(() => true)`);
  assert.equal((await page.invoke("update_preferences", { spaced: true })).ok, true);
  const ours = () => session.notifications.filter((n) => n.app_name === "Quillory");

  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  await until(() => ours().length >= 1, "a reminder card", 30000);
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  const sent = ours().length;
  const card = ours().at(-1);
  assert.deepEqual(card.actions, ["default", "Open", "again", "Again", "good", "Good"]);
  assert.equal(card.expire_timeout, 0);

  // Xfce draws the card's three buttons side by side along its bottom edge: Again is the middle one.
  const [bubble] = await until(() => session.bubbles().length === 1 && session.bubbles(), "the card's bubble");
  session.click(bubble.x + bubble.w / 2, bubble.y + bubble.h - 31);
  const confirmation = await until(() => ours().length > sent && ours().at(-1), "the confirmation", 20000);
  assert.equal(confirmation.summary, "soleil");
  assert.match(confirmation.body, /^Again\nNext: tomorrow$/);
  assert.deepEqual(confirmation.actions, ["default", "Open", "undo", "Undo"]);
  assert.equal(confirmation.expire_timeout, 0);

  const memory = (await page.invoke("get_word_memory", { topicId })).value;
  assert.equal(memory.length, 1);
  assert.equal(memory[0].grades, 1);
  await until(async () => (await page.evaluate("window.__graded.length")) === 1, "the word-graded event");
  assert.equal((await page.invoke("get_progress")).value.gradedToday, 1);
  assert.equal(ours().length, sent + 1, "one confirmation, nothing graded twice");
});
