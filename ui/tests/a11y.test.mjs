// Every page, in the light and the dark theme, checked with axe-core in Debian's Chromium:
// no serious or critical violation; the theme follows the choice and the desktop at once; the
// keyboard reaches the controls and stays inside dialogs. Screenshots of each page in each
// theme go to QUILLORY_PAGE_SHOTS when it is set.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { usePages } from "./harness.mjs";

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
  window.__answers.get_progress = {
    topics: [{ id: 3, topic: "French", words: 2, shown: 1, known: 1 }, { id: 4, topic: "German", words: 0, shown: 0, known: 0 }],
    days: Array.from({ length: 30 }, (_, i) => ({ day: day(29 - i), count: i % 3 === 0 ? 0 : i % 5 })),
    today: 4,
    streak: 2,
  };
  window.__answers.get_user_data = { id: "u1", email: "ada@example.com", role: "user", isEmailVerified: true };
}

beforeEach(async () => {
  page = pages.page;
  await page.addInitScript(book);
});

const withTheme = (theme) => page.addInitScript((t) => (window.__answers.get_preferences = { theme: t, quietStart: null, quietEnd: null }), theme);

async function violations() {
  await page.addScriptTag({ path: axe });
  const results = await page.evaluate(() =>
    window.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] }));
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

const views = [
  ["topics", "/", () => page.getByText("French", { exact: true }).waitFor()],
  ["topic-menu", "/", async () => {
    await page.getByRole("button", { name: "More for French" }).click();
    await page.getByRole("menu").waitFor();
  }],
  ["rename-dialog", "/", async () => {
    await page.getByRole("button", { name: "More for French" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    await page.getByRole("dialog", { name: "Rename topic" }).waitFor();
  }],
  ["wordbook", "/wordbook/3", () => page.getByText("bonjour").waitFor()],
  ["edit-dialog", "/wordbook/3", async () => {
    await page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Edit word" }).click();
    await page.getByRole("dialog").filter({ hasText: "Edit Word" }).waitFor();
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
      await page.waitForTimeout(200);
      if (shots) {
        mkdirSync(shots, { recursive: true });
        await page.screenshot({ path: join(shots, `${theme}-${name}.png`), fullPage: true });
      }
      for (const v of await violations()) found.push(`${name}: ${v}`);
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
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { theme: "dark", quietStart: null, quietEnd: null });

  await page.getByRole("switch", { name: "Quiet hours" }).check();
  await page.getByLabel("From").fill("23:30");
  await page.getByRole("button", { name: "Save Quiet Hours" }).click();
  await page.getByText("Saved!").waitFor();
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { theme: "dark", quietStart: "23:30", quietEnd: "07:00" });

  await page.evaluate(() => (window.__answers.update_preferences = () => Promise.reject("Quiet hours cannot start and end at the same time")));
  await page.getByLabel("To").fill("23:30");
  await page.getByRole("button", { name: "Save Quiet Hours" }).click();
  await page.getByText("Quiet hours cannot start and end at the same time").waitFor();
});

test("the keyboard reaches every control in order with a visible focus, and a dialog keeps and returns it", async () => {
  await page.goto(`${pages.origin}/wordbook/3`);
  await page.getByText("bonjour").waitFor();
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    const style = getComputedStyle(el);
    const visible = style.outlineStyle !== "none" && style.outlineWidth !== "0px" || style.boxShadow !== "none";
    return { name: el.getAttribute("aria-label") ?? el.textContent.trim(), visible };
  });
  const order = [];
  for (let i = 0; i < 12; i += 1) {
    await page.keyboard.press("Tab");
    const now = await focused();
    assert.ok(now.visible, `no visible focus on ${now.name}`);
    order.push(now.name);
  }
  assert.deepEqual(order, ["Words", "Progress", "Settings", "About Quillory", "Back to Words page", "Export",
    "Search words", "Word", "Meaning", "Known: hello", "Edit word", "Delete word"]);

  // Known switches say their state.
  assert.equal(await page.getByRole("switch", { name: "Known: cat" }).isChecked(), true);
  assert.equal(await page.getByRole("switch", { name: "Known: hello" }).isChecked(), false);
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
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Edit word");
});

test("a known switch marks the word at once and goes back when the core refuses", async () => {
  await page.goto(`${pages.origin}/wordbook/3`);
  const hello = page.getByRole("switch", { name: "Known: hello" });
  await hello.waitFor();
  await hello.check();
  assert.deepEqual((await pages.calls("set_word_known")).at(-1), { id: 1, known: true });
  await page.evaluate(() => (window.__answers.set_word_known = () => Promise.reject("There is no word with id 1")));
  await hello.click();
  await page.getByText("Failed to change a known word").waitFor();
  assert.equal(await hello.isChecked(), true);
});

test("the progress page: figures, a bar a day, the topics; an empty book says what to do", async () => {
  await page.goto(`${pages.origin}/progress`);
  await page.getByText("Reminders today").waitFor();
  assert.equal(await page.locator("svg g[data-day]").count(), 30);
  assert.match(await page.getByRole("img", { name: /^Reminders a day/ }).getAttribute("aria-label"), /^Reminders a day over the last 30 days: \d+ reminders in all/);
  assert.equal(await page.getByText("2 days").count(), 1);
  assert.deepEqual(await page.locator("tbody tr").allInnerTexts(), ["French\t2\t1\t1", "German\t0\t0\t0"]);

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
