// Every page, in the light and the dark theme, checked with axe-core in Debian's Chromium:
// no serious or critical violation; the theme follows the choice and the desktop at once; the
// keyboard reaches the controls and stays inside dialogs. Screenshots of each page in each
// theme go to QUILLORY_PAGE_SHOTS when it is set.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { animationsSettled, drawn, emitWhenHeard, eventually, usePages } from "./harness.mjs";

const pages = usePages();
const axe = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
const shots = process.env.QUILLORY_PAGE_SHOTS;
let page;

// A small book: two topics, words with one known, a month of reminders, a signed-in user.
function book() {
  const today = new Date();
  const day = (back) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - back).toLocaleDateString("sv");
  window.__answers.get_topics = [{ id: 3, topic: "French", is_active: true }, { id: 4, topic: "German", is_active: false }];
  const words = [
    { id: 1, word: "hello", meaning: "bonjour", topic: "French" },
    { id: 2, word: "cat", meaning: "chat", topic: "French" },
  ];
  window.__answers.get_words_page = ({ offset }) => ({ total: 2, offset, words: words.slice(offset) });
  window.__answers.get_known_words = [2];
  window.__answers.get_word_position = ({ id }) => id - 1;
  // hello never graded; cat overdue since two days.
  window.__answers.get_word_memory = [{ id: 2, stability: 2.3, difficulty: 2.1, due: day(2), retrievability: 0.8, grades: 1, lapses: 0 }];
  window.__answers.get_progress = {
    topics: [{ id: 3, topic: "French", words: 2, shown: 1, known: 1, due: 1 }, { id: 4, topic: "German", words: 0, shown: 0, known: 0, due: 0 }],
    days: Array.from({ length: 30 }, (_, i) => ({ day: day(29 - i), count: i % 3 === 0 ? 0 : i % 5 })),
    today: 4,
    streak: 2,
    due: 3,
    gradedToday: 5,
    recall: 0.874,
    forecast: Array.from({ length: 14 }, (_, i) => ({ day: day(-i), count: (i * 7) % 4 })),
  };
  window.__answers.get_user_data = { id: "u1", email: "ada@example.com", role: "user", isEmailVerified: true };
  window.__answers.get_voices = [{ language: "de-DE", name: "Anna" }, { language: "fr-FR", name: "Marie" }];
  window.__answers.get_topic_languages = [{ topicId: 3, language: "fr" }];
  if (location.search === "?damaged") {
    window.__answers.get_word_book_state = {
      state: "damaged",
      message: "The word book is damaged: Page 106: btreeInitPage() returns error code 11; nothing was changed",
      backups: [{ file: "quillory-2025-03-14.db", date: "2025-03-14", reason: "daily", bytes: 8192 }],
      // The backup notice beside the damage notice, so both are checked in each theme.
      backupProblem: { since: "2025-03-14", cause: "disk-full", message: "cannot back up the word book: the disk that holds /home/ada/backups is full. Free some space on the disk that holds /home/ada/backups, then try again." },
    };
  }
}

beforeEach(async () => {
  page = pages.page;
  await page.addInitScript(book);
});

const withTheme = (theme) => page.addInitScript((t) => (window.__answers.get_preferences = { theme: t, quietStart: null, quietEnd: null, spaced: false, retention: 0.9, quiz: false }), theme);

async function violations() {
  await page.addScriptTag({ path: axe });
  const results = await page.evaluate(() =>
    window.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] }));
  // Text whose contrast axe could not settle (a button's grain is a background image to it) is
  // measured here, with every text of the toasts, which axe does not reach at all.
  const unsettled = results.incomplete.filter((v) => v.id === "color-contrast").flatMap((v) => v.nodes.map((n) => n.target[0]));
  return [
    ...results.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`),
    ...(await page.evaluate(lowContrast, unsettled)),
  ];
}

// WCAG's contrast of each element's own text with what lies under it: the first opaque
// background of it and its ancestors, with the translucent ones between laid over it.
function lowContrast(selectors) {
  const rgba = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1,
  });
  const luminance = ({ r, g, b }) => {
    const [R, G, B] = [r, g, b].map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * R + 0.7152 * G + 0.0722 * B;
  };
  const background = (element) => {
    const layers = [];
    for (let at = element; at; at = at.parentElement) {
      const colour = rgba(getComputedStyle(at).backgroundColor);
      if (colour.a > 0) layers.push(colour);
      if (colour.a >= 1) break;
    }
    return layers.reverse().reduce((under, top) => over(top, under), { r: 255, g: 255, b: 255, a: 1 });
  };
  const ownText = (element) => [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  const measured = new Set([...selectors.map((s) => document.querySelector(s)),
    ...document.querySelectorAll(".Toastify__toast, .Toastify__toast *")].filter((e) => e && ownText(e)));
  const low = [];
  for (const element of measured) {
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || style.visibility === "hidden") continue;
    const under = background(element);
    const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    const contrast = ratio(luminance(over(rgba(style.color), under)), luminance(under));
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    if (contrast < (large ? 3 : 4.5)) {
      low.push(`low contrast ${contrast.toFixed(2)}:1 of "${element.textContent.trim().slice(0, 40)}" (${style.color} on ${JSON.stringify(under)})`);
    }
  }
  return low;
}

// A reminder clicked: said again until the page, listening once it has loaded, shows `button`.
async function openWord(wordId, button) {
  await emitWhenHeard(page, "open-word", { topicId: 3, wordId });
  await page.getByRole("button", { name: button }).waitFor();
}

// A package of one deck and one note type; the real import waits in window.__held.
const deckAnswers = () => page.evaluate(() => {
  window.__held = [];
  window.__answers.choose_deck_file = "/home/ada/French.apkg";
  window.__answers.import_deck = ({ dryRun }) => dryRun
    ? { decks: [{ name: "French::Verbs", notes: 1204, withHistory: 1180, present: 24, repeated: 3 }],
        noteTypes: [{ name: "Basic", fields: ["Front", "Back"], sample: ["manger", "to eat"], notes: 1204,
          preview: [{ word: "manger", meaning: "to eat", topic: "French::Verbs" }] }],
        preview: [{ word: "manger", meaning: "to eat", topic: "French::Verbs" }] }
    : new Promise((resolve) => window.__held.push(resolve));
});

const views = [
  ["topics", "/", () => page.getByText("French", { exact: true }).waitFor()],
  ["tray-notice", "/", async () => {
    await page.getByText("French", { exact: true }).waitFor();
    await page.evaluate(() => {
      window.__answers.get_tray_notice = true;
      window.__emit("tray-notice-changed");
    });
    await page.getByText(/This desktop shows no tray icons/).waitFor();
  }],
  ["notification-notice", "/", async () => {
    await page.getByText("French", { exact: true }).waitFor();
    await page.evaluate(() => {
      window.__answers.get_notification_notice = true;
      window.__emit("notification-notice-changed");
    });
    await page.getByText(/No notification service is running/).waitFor();
  }],
  ["damaged-book", "/?damaged", () => page.getByRole("button", { name: "Restore the backup of 2025-03-14" }).waitFor()],
  ["topic-menu", "/", async () => {
    await page.getByRole("button", { name: "More for French" }).click();
    await page.getByRole("menu").waitFor();
  }],
  ["rename-dialog", "/", async () => {
    await page.getByRole("button", { name: "More for French" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    await page.getByRole("dialog", { name: "Rename topic" }).waitFor();
  }],
  ["language-dialog", "/", async () => {
    await page.getByRole("button", { name: "More for French" }).click();
    await page.getByRole("menuitem", { name: "Language..." }).click();
    await page.getByRole("option", { name: "German (Germany)" }).waitFor({ state: "attached" });
  }],
  ["import-dialog", "/", async () => {
    await page.evaluate(() => {
      window.__answers.import_words = { lines: 5000, imported: 5000, duplicates: 0, problems: [], newTopics: 5000,
        preview: [{ word: "chat", meaning: "cat", topic: "1" }, { word: "chien", meaning: "dog", topic: "2" }] };
    });
    await page.locator('input[type="file"]').setInputFiles({ name: "list.csv", mimeType: "text/csv", buffer: Buffer.from("chat,cat,1\n") });
    await page.getByRole("alert").filter({ hasText: "This list would create 5,000 topics" }).waitFor();
  }],
  ["deck-dialog", "/", async () => {
    await deckAnswers();
    await page.getByRole("button", { name: "Import a deck..." }).click();
    await page.getByRole("dialog").locator("td", { hasText: "to eat" }).waitFor();
  }],
  ["deck-refused", "/", async () => {
    await page.evaluate(() => {
      window.__answers.choose_deck_file = "/home/ada/photo.apkg";
      window.__answers.import_deck = () => Promise.reject("This file is not a flashcard deck");
    });
    await page.getByRole("button", { name: "Import a deck..." }).click();
    await page.getByRole("alert").filter({ hasText: "This file is not a flashcard deck" }).waitFor();
  }],
  ["deck-importing", "/", async () => {
    await deckAnswers();
    await page.getByRole("button", { name: "Import a deck..." }).click();
    await page.getByRole("dialog").locator("td", { hasText: "to eat" }).waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Import" }).click();
    await page.waitForFunction(() => window.__held.length === 1);
    await page.evaluate(() => window.__emit("deck-import-progress", { deck: "French::Verbs", done: 2048, total: 30000 }));
    await page.getByText("Importing French::Verbs: 2,048 of 30,000 notes").waitFor();
  }],
  ["deck-result", "/", async () => {
    await deckAnswers();
    await page.getByRole("button", { name: "Import a deck..." }).click();
    await page.getByRole("dialog").locator("td", { hasText: "to eat" }).waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Import" }).click();
    await page.waitForFunction(() => window.__held.length === 1);
    await page.evaluate(() => window.__held.shift()({ topics: 2, added: 1204, duplicates: 24, withHistory: 1180, known: 3, skipped: 1, media: 0, repeated: 3 }));
    await page.getByText("1,204 words added to 2 topics, 1,180 with their review history, 24 already in your word book, 3 twice in the deck").waitFor();
  }],
  ["wordbook", "/wordbook/3", async () => {
    await page.getByText("bonjour").waitFor();
    await page.waitForFunction(() => !document.querySelector('button[aria-label="Speak hello"]')?.disabled);
  }],
  ["edit-dialog", "/wordbook/3", async () => {
    await page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Edit word" }).click();
    await page.getByRole("dialog").filter({ hasText: "Edit Word" }).waitFor();
  }],
  ["grading", "/wordbook/3", async () => {
    await page.getByText("bonjour").waitFor();
    await page.evaluate(() => {
      window.__answers.grade_word = ({ id }) => ({ id, stability: 2.3065, difficulty: 2.1, due: "2031-01-02", grades: 1, lapses: 0 });
    });
    await openWord(1, "Good: hello");
    await page.getByRole("button", { name: "Good: hello" }).click();
    await page.getByText(/^Graded hello: next on/).waitFor();
  }],
  ["progress", "/progress", () => page.getByText("Reminders today").waitFor()],
  ["settings", "/settings", () => page.getByText("ada@example.com").waitFor()],
  ["login", "/login", () => page.getByRole("button", { name: "Log In" }).waitFor()],
  ["about", "/about.html", () => page.getByText("Quillory", { exact: true }).waitFor()],
];

for (const theme of ["light", "dark"]) {
  test(`no serious or critical axe-core violation on any page, ${theme} theme`, async () => {
    await withTheme(theme);
    const found = [];
    for (const [name, path, ready] of views) {
      await page.goto(`${pages.origin}${path}`);
      await ready();
      await page.waitForFunction((t) => document.documentElement.dataset.theme === (t === "dark" ? "quillory-dark" : "quillory"), theme);
      // Past the dialogs' opening animation, so colours are measured as they settle.
      await animationsSettled(page);
      if (shots) {
        mkdirSync(shots, { recursive: true });
        await page.screenshot({ path: join(shots, `${theme}-${name}.png`), fullPage: true });
      }
      for (const v of await violations()) found.push(`${name}: ${v}`);
      // Checked on the page as the program shows it: a broken image is a fault of its own.
      const broken = await page.evaluate(() =>
        [...document.images].filter((image) => !image.complete || image.naturalWidth === 0).map((image) => image.src));
      for (const src of broken) found.push(`${name}: broken image ${src}`);
    }
    assert.deepEqual(found, []);
  });
}

test("the theme follows the choice and, with System, the desktop, without a reload", async () => {
  await page.goto(`${pages.origin}/`);
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  await page.waitForFunction(() => document.documentElement.dataset.theme === "quillory");
  // The desktop turns dark: the shell says so and the page asks again.
  await page.evaluate(() => {
    window.__shellAnswers.color_scheme = "dark";
    window.__emit("color-scheme-changed", "dark");
  });
  await page.waitForFunction(() => document.documentElement.dataset.theme === "quillory-dark");
  // A choice saved in any window reaches every window by the event.
  await page.evaluate(() => window.__emit("preferences-changed", { theme: "light", quietStart: null, quietEnd: null }));
  await page.waitForFunction(() => document.documentElement.dataset.theme === "quillory");
  assert.equal(await theme(), "quillory");
  assert.equal(await page.evaluate(() => document.documentElement.style.colorScheme), "light");
});

test("Settings: the theme is stored as soon as it is picked; quiet hours are saved, or refused with the core's text", async () => {
  await page.goto(`${pages.origin}/settings`);
  await page.getByRole("radio", { name: "Dark" }).check();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "update_preferences"));
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { theme: "dark", quietStart: null, quietEnd: null, spaced: false, retention: 0.9, quiz: false });

  await page.getByRole("switch", { name: "Quiet hours" }).check();
  await page.getByLabel("From", { exact: true }).fill("23:30");
  await page.getByRole("button", { name: "Save Quiet Hours" }).click();
  await page.getByRole("status").filter({ hasText: "Saved!" }).waitFor();
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { theme: "dark", quietStart: "23:30", quietEnd: "07:00", spaced: false, retention: 0.9, quiz: false });

  await page.evaluate(() => (window.__answers.update_preferences = () => Promise.reject("Quiet hours cannot start and end at the same time")));
  await page.getByLabel("To", { exact: true }).fill("23:30");
  await page.getByRole("button", { name: "Save Quiet Hours" }).click();
  await page.getByText("Quiet hours cannot start and end at the same time").waitFor();
});

test("the keyboard reaches every control in order with a visible focus, and a dialog keeps and returns it", async () => {
  await page.goto(`${pages.origin}/wordbook/3`);
  await page.getByText("bonjour").waitFor();
  await page.waitForFunction(() => !document.querySelector('button[aria-label="Speak hello"]')?.disabled);
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    const style = getComputedStyle(el);
    const visible = style.outlineStyle !== "none" && style.outlineWidth !== "0px" || style.boxShadow !== "none";
    return { name: el.getAttribute("aria-label") ?? el.textContent.trim(), visible };
  });
  const order = [];
  for (let i = 0; i < 13; i += 1) {
    await page.keyboard.press("Tab");
    const now = await focused();
    assert.ok(now.visible, `no visible focus on ${now.name}`);
    order.push(now.name);
  }
  assert.deepEqual(order, ["Words", "Progress", "Settings", "About Quillory", "Back to Words page", "Export",
    "Search words", "Word", "Meaning", "Due", "Speak hello", "Known: hello", "Edit word"]);

  // Known switches say their state.
  await eventually(() => page.getByRole("switch", { name: "Known: cat" }).isChecked(), true);
  await eventually(() => page.getByRole("switch", { name: "Known: hello" }).isChecked(), false);
  assert.equal(await page.getByRole("columnheader", { name: "Word" }).getAttribute("aria-sort"), "ascending");

  // The Edit dialog: focus goes in, Tab goes round inside it, and comes back to its button.
  const edit = page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Edit word" });
  await edit.focus();
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name: "Edit Word" });
  await dialog.waitFor();
  for (let i = 0; i < 8; i += 1) {
    await page.keyboard.press(i % 2 ? "Tab" : "Shift+Tab");
    assert.ok(await dialog.evaluate((d) => d.contains(document.activeElement)), "focus left the dialog");
  }
  await dialog.getByRole("button", { name: "Cancel" }).focus();
  await page.keyboard.press("Enter");
  await dialog.waitFor({ state: "hidden" });
  await eventually(() => page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Edit word");
});

test("a known switch marks the word at once and goes back when the core refuses", async () => {
  await page.goto(`${pages.origin}/wordbook/3`);
  const hello = page.getByRole("switch", { name: "Known: hello" });
  await hello.waitFor();
  await hello.check();
  await eventually(() => pages.calls("set_word_known"), [{ id: 1, known: true }]);
  await page.evaluate(() => (window.__answers.set_word_known = () => Promise.reject("There is no word with id 1")));
  await hello.click();
  await page.getByText("Failed to change a known word").waitFor();
  await eventually(() => hello.isChecked(), true);
});

test("the progress page: figures, a bar a day, the topics; an empty book says what to do", async () => {
  await page.goto(`${pages.origin}/progress`);
  await page.getByText("Reminders today").waitFor();
  assert.equal(await page.getByRole("img", { name: /^Reminders a day/ }).locator("g[data-day]").count(), 30);
  assert.equal(await page.getByRole("img", { name: /^Words falling due/ }).locator("g[data-day]").count(), 14);
  for (const [label, value] of [["Due today", "3"], ["Graded today", "5"], ["Average recall", "87 %"]]) {
    await page.getByText(label, { exact: true }).waitFor();
    assert.equal(await page.getByText(label, { exact: true }).locator("xpath=..").locator("span").nth(1).textContent(), value);
  }
  assert.match(await page.getByRole("img", { name: /^Reminders a day/ }).getAttribute("aria-label"), /^Reminders a day over the last 30 days: \d+ reminders in all/);
  assert.equal(await page.getByText("2 days").count(), 1);
  assert.deepEqual(await page.locator("tbody tr").allInnerTexts(), ["French\t2\t1\t1\t1", "German\t0\t0\t0\t0"]);

  await page.addInitScript(() => (window.__answers.get_progress = { topics: [], days: [], today: 0, streak: 0 }));
  await page.goto(`${pages.origin}/progress`);
  await page.getByText("Nothing to count yet").waitFor();
  assert.equal(await page.locator("svg[role=img]").count(), 0);
});

test("an open-word event shows the word's topic scrolled to the word, or the topic list when the topic is gone", async () => {
  await page.addInitScript(() => {
    const words = Array.from({ length: 3000 }, (_, i) => ({ id: i + 1, word: `w${String(i).padStart(4, "0")}`, meaning: "m", topic: "French" }));
    window.__answers.get_words_page = ({ offset, limit }) => ({ total: words.length, offset, words: words.slice(offset, offset + limit) });
    window.__answers.get_word_position = ({ id }) => id - 1;
  });
  await page.goto(`${pages.origin}/settings`);
  await page.evaluate(() => window.__emit("open-word", { topicId: 3, wordId: 2500 }));
  const row = page.locator("tbody tr[data-highlighted]");
  await row.waitFor();
  assert.equal(await row.locator("td").first().textContent(), "w2499");
  assert.equal(await row.getAttribute("aria-current"), "true");
  assert.ok(await row.isVisible());
  assert.equal(new URL(page.url()).pathname, "/wordbook/3");
  assert.deepEqual((await pages.calls("get_word_position")).at(-1).params, { topicId: 3, sortField: "word", sortDirection: "asc", search: null });

  await page.evaluate(() => window.__emit("open-word", { topicId: 99, wordId: 1 }));
  await page.waitForFunction(() => location.pathname === "/");
});

test("the word book's Due column, and a word opened from its reminder graded beside it with a way back", async () => {
  await page.addInitScript(() => {
    window.__answers.grade_word = ({ id }) => ({ id, stability: 2.3065, difficulty: 2.1, due: "2031-01-02", grades: 1, lapses: 0, logId: 41 });
    window.__answers.undo_grade = () => Promise.reject("That grade was already taken back");
  });
  await page.goto(`${pages.origin}/wordbook/3`);
  await page.getByText("bonjour").waitFor();
  const due = (word) => page.getByRole("row", { name: new RegExp(word) }).locator("td[data-due]");
  // The memory is an answer of its own, after the words'.
  await eventually(() => due("hello").textContent(), "New");
  await eventually(() => due("cat").textContent(), (text) => /^\d{4}-\d\d-\d\d \(overdue\)$/.test(text));
  assert.equal(await page.getByRole("button", { name: "Good: hello" }).count(), 0);

  // Sorting by due day is the core's: the page asks for it.
  await page.getByRole("button", { name: "Due" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "get_words_page" && c.args.params.sortField === "due"));

  await openWord(1, "Again: hello");
  await page.getByRole("button", { name: "Good: hello" }).click();
  await eventually(async () => (await pages.calls("grade_word")).at(-1), { id: 1, grade: "good", withLogId: true });
  await page.getByText("Graded hello: next on 2031-01-02").waitFor();
  await page.getByRole("button", { name: "Good: hello" }).waitFor({ state: "detached" });
  // The grade reaches every window as an event; the page reads the memory again.
  await page.evaluate(() => {
    window.__answers.get_word_memory = [{ id: 1, stability: 2.3, difficulty: 2.1, due: "2031-01-02", retrievability: 1, grades: 1, lapses: 0 }];
    window.__emit("word-graded", { id: 1, due: "2031-01-02" });
  });
  await page.waitForFunction(() => document.querySelector("td[data-due='2031-01-02']"));
  // The toast takes back its own grade only; one already gone is refused with a notice.
  await page.getByRole("button", { name: "Undo" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "undo_grade"));
  assert.deepEqual((await pages.calls("undo_grade")).at(-1), { logId: 41, id: 1 });
  await page.getByText("That grade was already taken back").waitFor();
});

test("Settings: spaced repetition's choices are stored one at a time as they change", async () => {
  await page.goto(`${pages.origin}/settings`);
  const spaced = page.getByRole("switch", { name: "Bring back the words I am about to forget" });
  await spaced.waitFor();
  await spaced.check();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "update_preferences"));
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { spaced: true });
  await page.getByRole("switch", { name: "Quiz me: show the meaning when I ask" }).check();
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "update_preferences").length === 2);
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { quiz: true });
  const retention = page.getByLabel(/^Desired retention/);
  await retention.focus();
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "update_preferences").length === 3);
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { retention: 0.91 });
  await page.getByText("Desired retention: 91 %").waitFor();

  // Refused: the switch goes back and the user is told.
  await page.evaluate(() => (window.__answers.update_preferences = () => Promise.reject("poisoned lock")));
  await spaced.click();
  await page.getByText("Failed to change spaced repetition").waitFor();
  await eventually(() => spaced.isChecked(), true);
});

test("a speaker before each word says it in its topic's language, or tells why it cannot", async () => {
  await page.goto(`${pages.origin}/wordbook/3`);
  const speaker = page.getByRole("button", { name: "Speak hello" });
  await page.waitForFunction(() => !document.querySelector('button[aria-label="Speak hello"]')?.disabled);
  await speaker.focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "speak"));
  assert.deepEqual((await pages.calls("speak")).at(-1), { text: "hello", language: "fr" });
  // The Edit dialog speaks the word as typed.
  await page.getByRole("row", { name: /cat/ }).getByRole("button", { name: "Edit word" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Speak cat" }).click();
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "speak").length === 2);
  assert.deepEqual((await pages.calls("speak")).at(-1), { text: "cat", language: "fr" });

  // The core's refusal reaches the user.
  await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("dialog").waitFor({ state: "hidden" });
  await page.evaluate(() => (window.__answers.speak = () => Promise.reject("No voice speaks fr")));
  await speaker.click();
  await page.getByText("No voice speaks fr").waitFor();

  // The word book draws its speakers from the voices known so far: it never starts the engine.
  assert.deepEqual(await pages.calls("get_voices"), []);

  // No voices, or none for the topic's language, known at once or told later: disabled, and
  // the tooltip says why.
  const noVoices = [[[], "Speech is not available on this system"], [[{ language: "de-DE", name: "Anna" }], "No voice speaks French"]];
  for (const [voices, why] of noVoices) {
    for (const told of ["known", "event"]) {
      await page.addInitScript(([v, t]) => (window.__answers.get_known_voices = t === "known" ? v : null), [voices, told]);
      await page.goto(`${pages.origin}/wordbook/3`);
      await page.getByText("bonjour").waitFor();
      if (told === "event") {
        await page.waitForFunction(() => window.__calls.some((c) => c.name === "get_known_voices"));
        // Answered with none known yet, and drawn since: not disabled until the voices are told.
        await drawn(page);
        assert.equal(await page.getByRole("button", { name: "Speak hello" }).isDisabled(), false);
        await page.evaluate((v) => window.__emit("voices-changed", v), voices);
      }
      await page.waitForFunction((w) => document.querySelector('button[aria-label="Speak hello"]')?.parentElement?.title === w, why);
      assert.equal(await page.getByRole("button", { name: "Speak hello" }).isDisabled(), true);
    }
  }
});

test("a topic's language is chosen by name from the voices offered, tried on its first word and saved", async () => {
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "More for French" }).click();
  await page.getByRole("menuitem", { name: "Language..." }).click();
  const dialog = page.getByRole("dialog", { name: "Language of French" });
  const select = dialog.getByLabel("Language");
  await dialog.getByRole("option", { name: "German (Germany)" }).waitFor({ state: "attached" });
  assert.deepEqual(await select.locator("option").allTextContents(), ["None", "French", "French (France)", "German (Germany)"]);
  assert.equal(await select.inputValue(), "fr");
  await dialog.getByRole("button", { name: "Try" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "speak"));
  assert.deepEqual((await pages.calls("speak")).at(-1), { text: "hello", language: "fr" });
  await select.selectOption({ label: "German (Germany)" });
  await dialog.getByRole("button", { name: "Save" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual((await pages.calls("set_topic_language")).at(-1), { id: 3, language: "de-DE" });

  await page.getByRole("button", { name: "More for French" }).click();
  await page.getByRole("menuitem", { name: "Language..." }).click();
  await dialog.getByRole("option", { name: "German (Germany)" }).waitFor({ state: "attached" });
  await select.selectOption({ label: "None" });
  await dialog.getByRole("button", { name: "Save" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual((await pages.calls("set_topic_language")).at(-1), { id: 3, language: null });
});

test("Settings: reading each reminder aloud is switched at once, on its own", async () => {
  await page.goto(`${pages.origin}/settings`);
  const aloud = page.getByRole("switch", { name: "Read each reminder's word aloud" });
  await page.waitForFunction(() => !document.querySelector('input[aria-label="Read each reminder\'s word aloud"], [role="switch"]')?.disabled);
  await aloud.check();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "update_preferences"));
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { speakReminders: true });
  assert.equal((await pages.calls("update_settings")).length, 0, "the interval's form is not sent");
  // Saved with no button pressed, it says so.
  await page.locator(".Toastify__toast", { hasText: "Saved!" }).waitFor();
});
