// A word book another program holds, on the pages: the notice while it is held, in the page's
// language, a refused change told with its reason, and the notice gone once the book is free.
import { test } from "node:test";
import { usePages } from "./harness.mjs";

const pages = usePages();
const held = "Another program is using the word book; nothing was changed. Try again in a moment.";

test("a held word book: a refused change says why in the page's language, the notice comes and goes with the hold", async () => {
  const page = pages.page;
  await page.addInitScript((text) => {
    window.__answers.get_language = { language: null, systemLanguage: "de", effective: "de" };
    window.__held = false;
    window.__answers.is_word_book_held = () => window.__held;
    window.__answers.update_settings = () => (window.__held ? Promise.reject(text) : null);
  }, held);
  await page.goto(`${pages.origin}/settings`);
  await page.getByRole("heading", { name: "Einstellungen", level: 1 }).waitFor();

  await page.evaluate(() => (window.__held = true));
  await page.getByRole("button", { name: "Einstellungen speichern" }).click();
  await page.locator(".Toastify__toast", { hasText: "Ein anderes Programm verwendet das Vokabelheft; nichts wurde geändert." }).waitFor();
  const notice = page.locator('[data-notice="book-held"]', { hasText: "Wörter lassen sich weiter lesen" });
  await notice.waitFor();

  await page.evaluate(() => (window.__held = false));
  await notice.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Einstellungen speichern" }).click();
  await page.getByText("Gespeichert!").waitFor();
});
