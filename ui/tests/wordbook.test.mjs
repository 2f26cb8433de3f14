// The word book page in Debian's Chromium with a fake bridge: the heading, the delayed search,
// sorting, editing and deleting, and what each failure leaves on screen.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { drawn, eventually, hasValue, usePages } from "./harness.mjs";

const pages = usePages();
let page;

// A small word book inside the page: "get_words_page" answers a part of the topic's words
// (filtered by the search text as the core would), "update_word" and "delete_word" change them.
function book() {
  window.__book = [
    { id: 1, word: "hello", meaning: "bonjour", topic: "French" },
    { id: 2, word: "cat", meaning: "chat", topic: "French" },
  ];
  window.__answers.get_topics = [{ id: 3, topic: "French", is_active: true }, { id: 4, topic: "German", is_active: false }];
  window.__answers.get_words_page = ({ params, offset, limit }) => {
    const words = window.__book.filter((w) => params.topicId === 3 && (params.search === null || w.word.includes(params.search)));
    return { total: words.length, offset, words: words.slice(offset, offset + limit) };
  };
  window.__answers.update_word = ({ id, word, meaning }) => {
    Object.assign(window.__book.find((w) => w.id === id), { word, meaning });
    return null;
  };
  window.__answers.delete_word = ({ id }) => {
    window.__book = window.__book.filter((w) => w.id !== id);
    return null;
  };
}

beforeEach(async () => {
  page = pages.page;
  await page.addInitScript(book);
});

const open = async (id = 3) => {
  await page.goto(`${pages.origin}/wordbook/${id}`);
  await page.getByRole("link", { name: "Back to Words page" }).waitFor();
};
// The queries the table sent: the first part of each list it showed.
const params = async () => (await pages.calls("get_words_page")).filter((c) => c.offset === 0).map((c) => c.params);
const rows = () => page.locator("tbody tr td:first-child").allTextContents();
const heading = () => page.locator("h1").textContent();
const dialog = (name) => page.getByRole("dialog").filter({ hasText: name });

test("the heading names the topic of the path, or nothing; the first query goes at once", async () => {
  await open(3);
  await page.getByRole("heading", { name: "French" }).waitFor();
  await page.getByText("hello", { exact: true }).waitFor();
  assert.deepEqual(await params(), [{ topicId: 3, sortField: "word", sortDirection: "asc", search: null }]);
  assert.equal(await page.getByRole("link", { name: "Back to Words page" }).getAttribute("href"), "/");

  await open(9);
  await page.getByText("No words in this topic yet.").waitFor();
  assert.equal(await heading(), "");
  assert.deepEqual((await params()).at(-1).topicId, 9);
});

test("typing sends one query after the box is still; blank text searches for nothing", async () => {
  await open();
  await page.getByText("hello", { exact: true }).waitFor();
  const box = page.getByPlaceholder("Search words...");
  await box.pressSequentially("zebra", { delay: 60 });
  await page.getByText("No words match your search.").waitFor();
  // Nothing was sent while typing: the one query after the first is for the whole text.
  assert.deepEqual((await params()).slice(1), [{ topicId: 3, sortField: "word", sortDirection: "asc", search: "zebra" }]);

  await box.fill("  hel  ");
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "get_words_page").length === 3);
  assert.equal((await params()).at(-1).search, "hel");
  await box.fill("   ");
  await page.getByText("cat", { exact: true }).waitFor();
  assert.deepEqual((await params()).at(-1).search, null);
  assert.equal((await params()).length, 4);
});

test("sorting: Meaning ascending, then descending, then Word ascending again", async () => {
  await open();
  await page.getByText("hello", { exact: true }).waitFor();
  const sortedBy = () => page.$$eval("th[aria-sort]:not([aria-sort=none])", (th) => th.map((h) => `${h.textContent} ${h.getAttribute("aria-sort")}`));
  assert.deepEqual(await sortedBy(), ["Word ascending"]);
  for (const [column, field, direction] of [["Meaning", "meaning", "asc"], ["Meaning", "meaning", "desc"], ["Word", "word", "asc"]]) {
    const before = (await params()).length;
    await page.getByRole("button", { name: column, exact: true }).click();
    await page.waitForFunction((n) => window.__calls.filter((c) => c.name === "get_words_page").length === n + 1, before);
    const last = (await params()).at(-1);
    assert.deepEqual([last.sortField, last.sortDirection], [field, direction]);
    await eventually(sortedBy, [`${column} ${direction === "asc" ? "ascending" : "descending"}`]);
  }
});

test("editing: blank fields send nothing; a save is trimmed and reloads; a failure keeps the dialog", async () => {
  await open();
  await page.getByText("hello", { exact: true }).waitFor();
  await page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Edit word" }).click();
  const edit = dialog("Edit Word");
  await hasValue(edit.getByLabel("Word"), "hello");
  await hasValue(edit.getByLabel("Meaning"), "bonjour");

  await edit.getByLabel("Meaning").fill("   ");
  await edit.getByRole("button", { name: "Save" }).click();
  await edit.getByLabel("Meaning").press("Enter");

  await page.evaluate(() => (window.__answers.update_word = () => Promise.reject("database is locked")));
  await edit.getByLabel("Meaning").fill("salut");
  await edit.getByRole("button", { name: "Save" }).click();
  await page.getByText("Failed to update word").waitFor();
  // The first save sent is this one: the blank fields sent nothing and kept the dialog open.
  assert.deepEqual(await pages.calls("update_word"), [{ id: 1, word: "hello", meaning: "salut" }]);
  assert.ok(await edit.isVisible());
  assert.equal(await edit.getByLabel("Meaning").inputValue(), "salut");
  await eventually(() => pages.console, (lines) => lines.includes("Failed to update word: database is locked"));

  await page.evaluate(book);
  const queries = (await params()).length;
  await edit.getByLabel("Word").fill("  hi ");
  await edit.getByLabel("Meaning").fill(" salut  ");
  await edit.getByRole("button", { name: "Save" }).click();
  await page.getByText("salut", { exact: true }).waitFor();
  await edit.waitFor({ state: "hidden" });
  assert.deepEqual((await pages.calls("update_word")).at(-1), { id: 1, word: "hi", meaning: "salut" });
  assert.equal((await params()).length, queries + 1);
  assert.deepEqual(await rows(), ["hi", "cat"]);
});

test("deleting: the message names the word; a failure keeps the confirmation; Delete reloads", async () => {
  await open();
  await page.getByText("hello", { exact: true }).waitFor();
  await page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Delete word" }).click();
  const confirm = dialog("Delete word");
  await confirm.getByText('Delete "hello"? This can\'t be undone.', { exact: true }).waitFor();

  await page.evaluate(() => (window.__answers.delete_word = () => Promise.reject("disk I/O error")));
  await confirm.getByRole("button", { name: "Delete" }).click();
  await page.getByText("Failed to delete word").waitFor();
  assert.ok(await confirm.isVisible());
  await eventually(() => pages.console, (lines) => lines.includes("Failed to delete word: disk I/O error"));
  await confirm.getByRole("button", { name: "Cancel" }).click();
  await confirm.waitFor({ state: "hidden" });

  await page.evaluate(book);
  await page.evaluate(() => (window.__book = window.__book.slice(1)));
  await page.getByRole("row", { name: /cat/ }).getByRole("button", { name: "Delete word" }).click();
  await confirm.getByRole("button", { name: "Delete" }).click();
  await page.getByText("No words in this topic yet.").waitFor();
  assert.deepEqual(await pages.calls("delete_word"), [{ id: 1 }, { id: 2 }]);
  assert.equal(await confirm.isVisible(), false);
});

test("a failed query empties the table and says so on the console only", async () => {
  await page.addInitScript(() => {
    window.__answers.get_words_page = () => Promise.reject("database is locked");
    window.__answers.get_topics = () => Promise.reject("poisoned lock: another task failed inside");
  });
  await open();
  await page.getByText("No words in this topic yet.").waitFor();
  await eventually(() => pages.console, (lines) => lines.includes("Failed to fetch words: database is locked") &&
    lines.includes("Failed to fetch topics: poisoned lock: another task failed inside"));
  // Both failures handled, and a frame drawn since: a toast either made would be on screen.
  await drawn(page);
  assert.equal(await heading(), "");
  assert.equal((await pages.toasts()).length, 0);
});

test("a save or delete answered after its dialog was closed leaves another word's dialog open", async () => {
  await open();
  await page.getByText("hello", { exact: true }).waitFor();
  // Each answer waits until the test lets it go.
  await page.evaluate(() => {
    window.__held = [];
    const update = window.__answers.update_word;
    window.__answers.update_word = (args) => new Promise((resolve) => window.__held.push(() => resolve(update(args))));
  });
  await page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Edit word" }).click();
  const edit = dialog("Edit Word");
  await edit.getByLabel("Meaning").fill("salut");
  await edit.getByRole("button", { name: "Save" }).click();
  await edit.getByRole("button", { name: "Close" }).click();
  await page.getByRole("row", { name: /cat/ }).getByRole("button", { name: "Edit word" }).click();
  await hasValue(edit.getByLabel("Word"), "cat");
  await page.evaluate(() => window.__held.shift()());
  await page.getByText("salut", { exact: true }).waitFor();
  assert.ok(await edit.isVisible());
  assert.equal(await edit.getByLabel("Word").inputValue(), "cat");
  await edit.getByRole("button", { name: "Cancel" }).click();

  await page.evaluate(() => {
    const remove = window.__answers.delete_word;
    window.__answers.delete_word = (args) => new Promise((resolve) => window.__held.push(() => resolve(remove(args))));
  });
  const confirm = dialog("Delete word");
  await page.getByRole("row", { name: /hello/ }).getByRole("button", { name: "Delete word" }).click();
  await confirm.getByRole("button", { name: "Delete" }).click();
  await confirm.getByRole("button", { name: "Close" }).click();
  await page.getByRole("row", { name: /cat/ }).getByRole("button", { name: "Delete word" }).click();
  await confirm.getByText('Delete "cat"? This can\'t be undone.', { exact: true }).waitFor();
  await page.evaluate(() => window.__held.shift()());
  await page.getByText("hello", { exact: true }).waitFor({ state: "detached" });
  assert.ok(await confirm.isVisible());
  await confirm.getByText('Delete "cat"? This can\'t be undone.', { exact: true }).waitFor();
});

test("a long word book keeps only the rows near the screen, and the keyboard still reaches every row", async () => {
  await page.addInitScript(() => {
    window.__book = Array.from({ length: 5000 }, (_, i) => ({ id: i + 1, word: `w${String(i).padStart(4, "0")}`, meaning: "m", topic: "French" }));
  });
  await open();
  await page.getByText("w0000", { exact: true }).waitFor();
  const inPage = await page.locator("tbody tr").count();
  assert.ok(inPage < 100, `${inPage} rows in the page`);

  // Tab by Tab through the rows' controls (the Known switch and two buttons a row, and the
  // speaker, which waits for no voices), past the rows first put in the page.
  await page.getByRole("button", { name: "Edit word" }).first().focus();
  for (let i = 0; i < 160; i += 1) await page.keyboard.press("Tab");
  const focused = await page.evaluate(() => document.activeElement.closest("tr")?.querySelector("td")?.textContent);
  assert.equal(focused, "w0040");

  // Only the parts of the list scrolled past are asked for, a few hundred words at a time.
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.getByText("w4999", { exact: true }).waitFor();
  assert.ok((await page.locator("tbody tr").count()) < 100);
  const asked = (await pages.calls("get_words_page")).map((c) => [c.offset, c.limit]);
  assert.ok(asked.length <= 3 && asked.every(([, limit]) => limit <= 200), JSON.stringify(asked));
  assert.deepEqual(asked[0], [0, 200]);
});
