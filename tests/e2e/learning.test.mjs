// Learning beyond the reminder in the real program: a reminder clicked through the
// notification server opens its word, the progress page after a few reminders, the theme
// switching both windows (by choice and by the desktop), and quiet hours holding a reminder
// back until they end.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { Session, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");
let session;

after(async () => {
  await session?.stop();
});

async function start(options = {}) {
  await session?.stop();
  session = await Session.start();
  await session.startAccountServer();  // the test build, for its short minute, needs one
  const run = await session.launch({ command: testProgram, ...options });
  return { run, ui: new Ui(run.main) };
}

const theme = (page) => page.evaluate("document.documentElement.dataset.theme");

test("a reminder clicked opens the word book on its word; the progress page counts the reminders", async () => {
  const { run, ui } = await start({ minuteMs: 300 });
  const page = run.main;
  // Enough words that the drawn one may lie far below the first screen.
  for (let i = 0; i < 60; i += 1) {
    await page.invoke("add_word", { word: `mot${String(i).padStart(2, "0")}`, meaning: `word ${i}`, topic: "French" });
  }
  await page.invoke("toggle_topic", { topic: "French" });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  await until(() => session.notifications.filter((n) => n.summary.startsWith("mot")).length >= 3, "three reminders", 30000);
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  const shown = session.notifications.filter((n) => n.summary.startsWith("mot"));
  assert.deepEqual(shown[0].actions, ["default", "Open"]);

  // The progress page: today's reminders, as logged with their counts.
  await ui.click("a", "Progress");
  await ui.seeText("Reminders today");
  // A reminder is counted once the server has taken it, just after the server saw it.
  const progress = await until(async () => {
    const read = (await page.invoke("get_progress")).value;
    return read.today >= 3 && read;
  }, "three reminders counted");
  assert.equal(progress.streak, 1);
  assert.equal(progress.topics[0].words, 60);
  assert.equal(progress.days.at(-1).count, progress.today);
  await ui.seeText(String(progress.today));
  mkdirSync(screenshots, { recursive: true });
  session.screenshot(join(screenshots, "progress.png"), "Quillory");

  // Closed to the tray, then the last reminder clicked: the window comes back on its word.
  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the window hidden");
  const last = shown.at(-1);
  session.clickNotification(last.id);
  await until(() => session.isViewable("Quillory"), "the window shown by the click");
  await until(async () => (await ui.path()) === `/wordbook/${progress.topics[0].id}`, "the word book of its topic");
  await until(() => ui.js(`document.querySelector("tbody tr[data-highlighted] td")?.textContent === ${JSON.stringify(last.summary)}`),
    "the word highlighted");
  const inView = await ui.js(`(() => {
    const box = document.querySelector("tbody tr[data-highlighted]").getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  })()`);
  assert.ok(inView, "the word scrolled into view");
  session.screenshot(join(screenshots, "open-word.png"), "Quillory");

  // A click on a notification of another program, or one already clicked, opens nothing: the
  // server tells the program of clicks in order, so once a later click's word is open, the
  // earlier clicks have been handled, and the Settings page was left once, for that word.
  await ui.click("a", "Settings");
  await until(async () => (await ui.path()) === "/settings", "the Settings page");
  await ui.js(`(() => {
    window.__left = [];
    const push = history.pushState.bind(history);
    history.pushState = (state, unused, url) => {
      window.__left.push(String(url));
      push(state, unused, url);
    };
    return true;
  })()`);
  session.clickNotification(last.id);
  session.clickNotification(9999);
  const other = shown.at(-2);
  session.clickNotification(other.id);
  await until(() => ui.js(`document.querySelector("tbody tr[data-highlighted] td")?.textContent === ${JSON.stringify(other.summary)}`),
    "the later click's word highlighted");
  assert.equal((await ui.js("window.__left")).length, 1, JSON.stringify(await ui.js("window.__left")));

  // Known words stay out of the draw: the switch in the word book marks one.
  await ui.click("a", "Words");
  await ui.click("a", "French");
  await until(() => ui.js(`!!document.querySelector('[aria-label="Known: mot00"]')`), "the Known switch");
  await ui.js(`document.querySelector('[aria-label="Known: mot00"]').click(), true`);
  await until(async () => (await page.invoke("get_known_words", { topicId: progress.topics[0].id })).value.length === 1, "the word known");
});

test("the theme switches both windows at once: by choice, and with System by the desktop", async () => {
  const { run, ui } = await start();
  const main = run.main;
  await ui.click("button", "About Quillory");
  const about = await session.page(run, (url) => url.endsWith("/about.html"));
  await until(async () => (await theme(main)) === "quillory" && (await theme(about)) === "quillory", "both light");

  await ui.click("a", "Settings");
  // The theme's buttons wait, disabled, for the stored preferences.
  await until(() => ui.js(`!!document.querySelector('input[name="theme"][value="dark"]:enabled')`), "the theme's buttons");
  await ui.click("label", "Dark");
  await until(async () => (await theme(main)) === "quillory-dark" && (await theme(about)) === "quillory-dark", "both dark");
  assert.equal((await main.invoke("get_preferences")).value.theme, "dark");
  mkdirSync(screenshots, { recursive: true });
  session.screenshot(join(screenshots, "settings-dark.png"), "Quillory");
  session.screenshot(join(screenshots, "about-dark.png"), "About Quillory");

  // System: the desktop's own scheme, and every change of it.
  await ui.click("label", "System");
  await until(async () => (await theme(main)) === "quillory", "no preference of the desktop: light");
  session.setColorScheme(1);
  await until(async () => (await theme(main)) === "quillory-dark" && (await theme(about)) === "quillory-dark", "the desktop's dark");
  session.setColorScheme(2);
  await until(async () => (await theme(main)) === "quillory" && (await theme(about)) === "quillory", "the desktop's light");
});

test("quiet hours keep reminders back until they end; then one arrives", async () => {
  // The program's clock starts at 10:00 and runs one test minute (3 s) a minute.
  const minuteMs = 3000;
  const { run } = await start({ minuteMs, clockStart: "10:00" });
  const page = run.main;
  await page.invoke("add_word", { word: "nuit", meaning: "night", topic: "Calm" });
  await page.invoke("toggle_topic", { topic: "Calm" });
  await page.invoke("update_preferences", { theme: "system", quietStart: "10:00", quietEnd: "10:06" });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  const reminder = await until(() => session.notifications.find((n) => n.summary === "nuit"), "a reminder after the quiet hours", 60000);
  // The clock started no sooner than the launch, so 10:06 came no sooner than six test minutes
  // after it: without quiet hours the reminder would come one minute after the save.
  const arrived = performance.now();
  assert.ok(arrived - run.started >= 6 * minuteMs, `arrived ${(arrived - run.started).toFixed(0)} ms after the launch`);
  assert.equal(reminder.body, "night\n[Calm]");
});
