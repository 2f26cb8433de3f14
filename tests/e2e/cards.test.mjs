// Reminder cards on the notification servers learners have: a card that can no longer be
// answered goes from the screen (at Quit, once answered, when the next one comes), a double click
// on Good grades once, a confirmation is a notification of its own, and with no server at all
// the reminder comes in the program's own window, uncounted, and the main page says why.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { Session, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

after(async () => {
  await session?.stop();
});

const notice = "No notification service is running: reminders cannot be shown";
const ours = () => session.notifications.filter((n) => n.app_name === "Quillory");
const isCard = (n) => n.actions.includes("good");
const isConfirmation = (n) => n.actions.includes("undo");

// A desktop with `notifications`, the program on it with one word whose reminders are cards.
// `panel`: the tray is Xfce's status tray, whose item's tooltip can be read.
async function start(notifications, { panel = false } = {}) {
  await session?.stop();
  session = await Session.start({ notifications, tray: panel ? "none" : "trayer" });
  await session.startAccountServer();  // the test build, for its short minute, needs one
  if (panel) await session.startXfcePanel();
  const run = await session.launch({ command: testProgram, minuteMs: 1500 });
  const page = run.main;
  await page.invoke("add_word", { word: "soleil", meaning: "sun", topic: "Ciel" });
  await page.invoke("toggle_topic", { topic: "Ciel" });
  const topicId = (await page.invoke("get_topics")).value[0].id;
  await page.evaluate(`window.__graded = [];
    window.__QUILLORY__.listen("word-graded", ({ payload }) => window.__graded.push(payload)).then(() => true)`);
  assert.equal((await page.invoke("update_preferences", { spaced: true })).ok, true);
  const grades = async () => (await page.invoke("get_word_memory", { topicId })).value[0]?.grades ?? 0;
  return { run, page, grades, ui: new Ui(page) };
}

// Reminders on until `shown()` is true, then off again.
async function remind(page, shown, what) {
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  try {
    return await until(shown, what, 30000);
  } finally {
    await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  }
}

async function quit(run) {
  const choose = await session.trayMenu();
  choose("Quit");
  assert.deepEqual(await run.exited, { code: 0, signal: null });
}

test("on Xfce's server a double click on Good grades once, and Quit takes the card left on screen away", async () => {
  const { run, page, grades } = await start("xfce4-notifyd");
  await remind(page, () => ours().some(isCard), "a reminder card");
  // One card on screen, however many came: each one closed the one before.
  const [bubble] = await until(() => session.bubbles().length === 1 && session.bubbles(), "the card's bubble");
  const sent = ours().length;

  // Xfce draws the card's three buttons side by side along its bottom edge: Good is the last one,
  // and the confirmation's Undo comes where it was.
  session.x(["xdotool", "mousemove", String(Math.round(bubble.x + (bubble.w * 5) / 6)), String(bubble.y + bubble.h - 31),
    "click", "--repeat", "2", "--delay", "150", "1"]);
  await until(async () => (await page.evaluate("window.__graded.length")) >= 1, "the grade");
  const confirmation = await until(() => ours().length > sent && isConfirmation(ours().at(-1)) && ours().at(-1), "the confirmation");
  assert.deepEqual(confirmation.actions, ["default", "Open", "undo", "Undo"]);
  assert.equal(confirmation.replaces_id, 0);
  assert.match(confirmation.body, /^Good\nNext: in 2 days$/);
  await until(() => session.bubbles().length === 1, "the confirmation's bubble");
  // A second click taken as Undo would have brought the card back with a second event.
  assert.equal(await grades(), 1);
  assert.equal(await page.evaluate("window.__graded.length"), 1);
  assert.ok(ours().slice(sent).every(isConfirmation), "nothing but the confirmation came after the grade");
  console.log(`double click on Xfce: ${ours().length - sent} confirmation(s) sent (2: the second click met the confirmation and was not taken)`);

  const asked = performance.now();
  await quit(run);
  await until(() => session.bubbles().length === 0, "no bubble left on screen", 10000, 20);
  console.log(`Quit on Xfce: the card gone ${Math.round(performance.now() - asked)} ms after Quit was chosen`);
});

test("on dunst a card goes once answered: Open takes it away, Good grades once and leaves the confirmation, Quit leaves none", async () => {
  const { run, page, grades } = await start("dunst");
  await remind(page, () => ours().some(isCard), "a reminder card");
  await until(() => session.dunstDisplayed() === 1, "one card on screen");

  // Open, dunst's default action: the word opens and the card goes, so no Good on it is lost.
  session.x(["dunstctl", "action", "0"]);
  await until(() => session.dunstDisplayed() === 0, "the card gone after Open");
  assert.equal(await grades(), 0);

  const before = ours().length;
  await remind(page, () => ours().length > before && isCard(ours().at(-1)), "the next card");
  await until(() => session.dunstDisplayed() === 1, "the next card on screen");
  const sent = ours().length;
  session.dunstAction("Good");
  await until(async () => (await page.evaluate("window.__graded.length")) === 1, "the grade");
  await until(() => ours().length > sent && isConfirmation(ours().at(-1)), "the confirmation");
  // The card answered is gone, the confirmation alone on screen.
  await until(() => session.dunstDisplayed() === 1, "the confirmation alone");
  assert.equal(await grades(), 1);

  const asked = performance.now();
  await quit(run);
  await until(() => session.dunstDisplayed() === 0, "no card left", 10000, 20);
  console.log(`Quit on dunst: no card ${Math.round(performance.now() - asked)} ms after Quit was chosen`);
});

test("with no notification server the reminder comes in the program's own window, is not counted, and the main page and the tray say why", async () => {
  const { page, grades, ui } = await start("none", { panel: true });
  await ui.seeText(notice);
  const tooltip = () => session.statusItemTexts()?.tooltip;
  await until(() => tooltip() === `Quillory\n${notice}`, "the notice in the tray's tooltip");
  await remind(page, () => session.isViewable("soleil"), "the reminder's own window");
  const progress = (await page.invoke("get_progress")).value;
  assert.equal(progress.today, 0, "a reminder nobody saw as a notification is not counted");
  const topicId = (await page.invoke("get_topics")).value[0].id;
  const [word] = (await page.invoke("get_words_page", {
    params: { topicId, sortField: "word", sortDirection: "asc", search: "" }, offset: 0, limit: 10 })).value.words;
  assert.equal(word.times_shown, 0);

  // Its buttons are Open, Again and Good: Good from the keyboard.
  session.x(["xdotool", "windowfocus", "--sync", session.windowId("soleil"), "key", "--delay", "50", "Tab", "Tab", "space"]);
  await until(async () => (await grades()) === 1, "the grade from the window");
  await until(() => session.isViewable("soleil"), "the confirmation in the window");
  // It closes by itself once the interval (a test minute) is over.
  await until(() => !session.isViewable("soleil"), "the window closed by itself", 20000);

  // A server that appears takes the notice away.
  await session.startRecorder();
  await ui.gone(notice);
  await until(() => tooltip() === "Quillory", "the tooltip without the notice");
});

// LXQt keeps a replaced notification's buttons and leaves a plain one up after its action: each
// is closed by the program, and the confirmation comes as a notification of its own.
test("on LXQt's server a plain reminder goes after Open, and the confirmation after Good shows only Open and Undo", async () => {
  const { page, grades } = await start("lxqt-notificationd");
  assert.equal((await page.invoke("update_preferences", { spaced: false })).ok, true);
  await remind(page, () => ours().length >= 1, "a plain reminder");
  const [plain] = await until(() => session.lxqtBubbles().length === 1 && session.lxqtBubbles(), "its bubble");
  const [open] = await until(() => session.buttons(plain).length === 1 && session.buttons(plain), "its Open button");
  session.click(open.x + open.w / 2, open.y + open.h / 2);
  await until(() => session.lxqtBubbles().length === 0, "the plain reminder gone after Open");

  assert.equal((await page.invoke("update_preferences", { spaced: true })).ok, true);
  const before = ours().length;
  await remind(page, () => ours().length > before && isCard(ours().at(-1)), "a reminder card");
  const [bubble] = await until(() => session.lxqtBubbles().length === 1 && session.lxqtBubbles(), "the card's bubble");
  const buttons = await until(() => session.buttons(bubble).length === 3 && session.buttons(bubble), "Open, Again and Good");
  const sent = ours().length;
  const good = buttons[2];
  session.click(good.x + good.w / 2, good.y + good.h / 2);
  await until(async () => (await grades()) === 1, "the grade");
  const confirmation = await until(() => ours().length > sent && isConfirmation(ours().at(-1)) && ours().at(-1), "the confirmation");
  assert.equal(confirmation.replaces_id, 0);
  // One bubble, the confirmation's own, with its two buttons and none of the card's.
  const [shown] = await until(() => session.lxqtBubbles().length === 1 && session.lxqtBubbles(), "the confirmation's bubble alone");
  await until(() => session.buttons(shown).length === 2, "only Open and Undo on it");
});
