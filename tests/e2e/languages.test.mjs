// The program in the learner's language: the system's (LANGUAGE, LANG) or the one chosen, on
// the tray's tooltip and menu as the desktop's status tray reads them and on the reminder cards
// as the notification server receives them; a new choice applies to the next reminder at once,
// and the plain locale says every text exactly as English always has.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { Session, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");

let session;

after(async () => {
  await session?.stop();
});

async function start(env) {
  await session?.stop();
  session = await Session.start({ tray: "none" });
  await session.startAccountServer();  // the test build, for its short minute, needs one
  await session.startXfcePanel();
  const run = await session.launch({ command: testProgram, minuteMs: 1500, env });
  const page = run.main;
  await page.invoke("add_word", { word: "chat", meaning: "cat", topic: "Français" });
  await page.invoke("toggle_topic", { topic: "Français" });
  assert.equal((await page.invoke("update_preferences", { spaced: true })).ok, true);
  return { run, page };
}

const ours = () => session.notifications.filter((n) => n.app_name === "Quillory");

// Reminders on until the next one comes, then off again: the card, as last sent.
async function nextReminder(page) {
  const before = ours().length;
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  const card = await until(() => ours().length > before && ours().at(-1), "a reminder", 30000);
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  return card;
}

async function graded(card, key) {
  const before = ours().length;
  session.invokeAction(card.id, key);
  return until(() => ours().length > before && ours().at(-1), "the confirmation");
}

const tray = (texts) => until(() => {
  const said = session.statusItemTexts();
  return said && JSON.stringify(said) === JSON.stringify(texts) && said;
}, `the tray saying ${JSON.stringify(texts)}`);

test("with LANGUAGE=de the tray and the reminders speak German, and Japanese once chosen, at once", async () => {
  const { page } = await start({ LANGUAGE: "de" });
  assert.deepEqual((await page.invoke("get_language")).value, { language: null, systemLanguage: "de", effective: "de" });
  await tray({ tooltip: "Quillory – Vokabeltrainer", menu: ["Öffnen", "Beenden"] });

  const card = await nextReminder(page);
  assert.deepEqual(card.actions, ["default", "Öffnen", "again", "Nochmal", "good", "Gut"]);
  const confirmation = await graded(card, "good");
  assert.deepEqual(confirmation.actions, ["default", "Öffnen", "undo", "Rückgängig"]);
  // A new word remembered comes back two learning days on, said in German.
  assert.equal(confirmation.body, "Gut\nWieder fällig: in 2 Tagen");

  // The window program's titles too: the title the page gives, in the catalogue's words.
  await page.evaluate(`window.__QUILLORY__.shell.createWindow("about", { url: "/about.html", title: "About Quillory",
    width: 360, height: 260, resizable: false, center: true }).then(() => true)`);
  await until(() => session.windowId("Über Quillory"), "the About window's German title");

  assert.equal((await page.invoke("update_preferences", { language: "ja" })).ok, true);
  await tray({ tooltip: "Quillory – 単語学習", menu: ["開く", "終了"] });
  await until(() => session.windowId("Quillory について"), "the About window's Japanese title");
  const next = await nextReminder(page);
  assert.deepEqual(next.actions, ["default", "開く", "again", "もう一度", "good", "できた"]);
  assert.deepEqual((await page.invoke("get_language")).value, { language: "ja", systemLanguage: "de", effective: "ja" });
});

test("with LANG=C.UTF-8 every text is English exactly as before", async () => {
  const { page } = await start({ LANG: "C.UTF-8" });
  assert.deepEqual((await page.invoke("get_language")).value, { language: null, systemLanguage: "en", effective: "en" });
  await tray({ tooltip: "Quillory", menu: ["Open", "Quit"] });
  const card = await nextReminder(page);
  assert.deepEqual(card.actions, ["default", "Open", "again", "Again", "good", "Good"]);
  const confirmation = await graded(card, "again");
  assert.equal(confirmation.body, "Again\nNext: tomorrow");
  assert.deepEqual(confirmation.actions, ["default", "Open", "undo", "Undo"]);
});

test("the word book sorts and finds a topic's words as its language does: German by the program's, Swedish by the topic's", async () => {
  const { page } = await start({ LANGUAGE: "de" });
  const add = async (topic, words) => {
    for (const word of words) assert.equal((await page.invoke("add_word", { word, meaning: "m", topic })).ok, true);
  };
  await add("Deutsch", ["Zug", "Äpfel", "apfel", "Straße", "Strasse", "Öl", "über", "Ufer"]);
  await add("Svenska", ["ö", "z", "å", "a", "ä", "o"]);
  const topics = (await page.invoke("get_topics")).value;
  const swedish = topics.find((t) => t.topic === "Svenska").id;
  assert.equal((await page.invoke("set_topic_language", { id: swedish, language: "sv" })).ok, true);

  const ui = new Ui(page);
  const words = async () => (await ui.allRows()).map(([word]) => word).join(" ");
  const shows = (expected, what) => until(async () => (await words()) === expected && expected, what);
  await page.evaluate("location.reload(), true");
  await ui.click("a", "Deutsch");
  await shows("apfel Äpfel Öl Strasse Straße über Ufer Zug", "German order");
  await ui.fill("Wörter suchen …", "STRASSE");
  await shows("Strasse Straße", "a search for STRASSE");
  await ui.fill("Wörter suchen …", "apfel");
  await shows("apfel Äpfel", "a search for apfel");

  await page.evaluate("history.back(), true");
  await ui.click("a", "Svenska");
  await shows("a o z å ä ö", "Swedish order");
  await ui.fill("Wörter suchen …", "a");
  await shows("a", "a Swedish search for a, which å and ä are not");
});

const arabicIndic = /[\u0660-\u0669\u06f0-\u06f9]/;

async function go(page, path) {
  await until(() => page.evaluate(`(() => { const a = document.querySelector('nav a[href="${path}"]'); a?.click(); return !!a; })()`), `the link to ${path}`);
  await until(async () => (await page.evaluate("location.pathname")) === path, `the route ${path}`);
}

// The charts' end days as drawn: the text, and whether the mark between day and month stands
// between its first and last digits, so the day reads whole ("5/12", never "512/").
const chartEnds = (page) => until(async () => {
  const ends = await page.evaluate(`[...document.querySelectorAll("[data-chart-end]")].map((t) => {
    const chars = [...t.textContent];
    const at = (i) => t.getStartPositionOfChar(i).x;
    const digits = chars.map((c, i) => (/[0-9]/.test(c) ? i : -1)).filter((i) => i >= 0);
    const slash = chars.findIndex((c) => /[/.]/.test(c));
    const [first, last] = [at(digits[0]), at(digits.at(-1))];
    const whole = digits.length === 0 || slash < 0 || (Math.min(first, last) < at(slash) && at(slash) < Math.max(first, last));
    return { text: t.textContent, whole };
  })`);
  return ends.length > 0 && ends;
}, "the charts' days");

test("in Arabic the real program writes Latin digits on a reminder and the pages, fills the slider from the right, reads the examples right to left and draws a chart's days whole; German and Japanese too", async () => {
  const { page } = await start({ LANGUAGE: "ar" });
  const confirmation = await graded(await nextReminder(page), "good");
  assert.doesNotMatch(confirmation.body, arabicIndic);

  await until(() => page.evaluate(`document.documentElement.lang === "ar" && document.documentElement.dir === "rtl"`), "the pages in Arabic");
  const word = await until(() => page.evaluate(`(() => {
    const field = document.querySelector('input[name="word"]');
    return field && { direction: getComputedStyle(field).direction, placeholder: field.placeholder };
  })()`), "the word field");
  assert.deepEqual(word, { direction: "rtl", placeholder: "مثلًا: \u2068hello\u2069" });

  await go(page, "/progress");
  const figures = await until(async () => {
    const text = await page.evaluate(`document.querySelector("main")?.textContent ?? ""`);
    return /[0-9]/.test(text) && text;
  }, "the progress page's figures");
  assert.doesNotMatch(figures, arabicIndic);
  for (const end of await chartEnds(page)) {
    if (/[0-9]/.test(end.text)) assert.match(end.text, /^\u2068[0-9]+\u200f?\/[0-9]+\u2069$/);
    assert.ok(end.whole, `${JSON.stringify(end.text)} drawn whole`);
  }

  await go(page, "/settings");
  const slider = await until(() => page.evaluate(`(() => {
    const range = document.querySelector("#retention");
    if (!range || range.disabled) return null;
    range.scrollIntoView({ block: "center" });
    const box = range.getBoundingClientRect();
    return { direction: getComputedStyle(range).direction, label: document.querySelector('label[for="retention"]').textContent,
      clip: { x: box.x + scrollX, y: box.y + scrollY, width: box.width, height: box.height, scale: 1 } };
  })()`), "the retention slider");
  assert.equal(slider.direction, "rtl");
  assert.doesNotMatch(slider.label, arabicIndic);
  assert.match(slider.label, /[0-9]/);
  // At 90 % of 70…97 the fill covers most of the track: from the right end, as the slider runs.
  const { data } = await page.send("Page.captureScreenshot", { format: "png", clip: slider.clip });
  const shot = join(screenshots, "ar-retention-slider.png");
  mkdirSync(screenshots, { recursive: true });
  writeFileSync(shot, Buffer.from(data, "base64"));
  const [left, right] = JSON.parse(execFileSync("/usr/bin/python3", ["-c", `
import json, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("L")
w, h = image.size
def mean(x0, x1):
    values = [image.getpixel((x, h // 2)) for x in range(x0, x1)]
    return sum(values) / len(values)
print(json.dumps([mean(int(w * 0.04), int(w * 0.12)), mean(int(w * 0.88), int(w * 0.96))]))`, shot], { encoding: "utf8" }));
  assert.ok(right < left - 20, `the track is filled at its right end (${right}), not its left (${left})`);

  for (const [tag, day] of [["de", /^\u2068\d+\.\d+\.\u2069$/], ["ja", /^\u2068\d+\/\d+\u2069$/]]) {
    assert.equal((await page.invoke("update_preferences", { language: tag })).ok, true);
    await until(() => page.evaluate(`document.documentElement.lang === "${tag}" && document.documentElement.dir === "ltr"`), `the pages in ${tag}`);
    await go(page, "/progress");
    for (const end of await chartEnds(page)) {
      if (/[0-9]/.test(end.text)) assert.match(end.text, day);
      assert.ok(end.whole, `${tag}: ${JSON.stringify(end.text)} drawn whole`);
    }
  }
});

test("with LANG=fr_CA.UTF-8 the words are French and the word book's dates Canada's", async () => {
  const { page } = await start({ LANG: "fr_CA.UTF-8" });
  assert.equal((await page.invoke("get_language")).value.effective, "fr");
  const confirmation = await graded(await nextReminder(page), "good");
  const [memory] = (await page.invoke("get_word_memory", { topicId: (await page.invoke("get_topics")).value[0].id })).value;
  assert.ok(confirmation.body.startsWith("Bien\n"), confirmation.body);

  assert.equal(await page.evaluate("navigator.language"), "fr-CA");
  const ui = new Ui(page);
  await page.evaluate("location.reload(), true");
  await ui.click("a", "Français");
  // Canada writes the day as 2027-01-05, France as 05/01/2027.
  const due = await until(() => page.evaluate(`document.querySelector("td[data-due]")?.textContent`), "the Due column");
  assert.equal(due, memory.due);
});
