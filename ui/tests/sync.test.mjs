// Settings → keeping the word book in step through a folder: the folder chosen in the program's
// dialog, this computer's name, the other computers with when each last wrote (in the page's
// language), a notice while paused, the files that could not be read, and the state read again
// whenever the program says it changed.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { usePages, emitWhenHeard, eventually, hasValue } from "./harness.mjs";

const pages = usePages();
let page;
beforeEach(() => {
  page = pages.page;
});

const off = { folder: null, computer: { id: "a".repeat(32), name: "desk" }, computers: [], upToDate: false, problem: null, unreadableFiles: [] };
const lastWrite = new Date(2027, 0, 3, 14, 5).getTime();  // local time, as the page shows it
const on = {
  folder: "/home/ada/Sync",
  computer: { id: "a".repeat(32), name: "desk" },
  computers: [{ id: "b".repeat(32), name: "laptop", lastWrite }],
  upToDate: true,
  problem: null,
  unreadableFiles: [],
};
const card = () => page.locator("section", { has: page.getByRole("heading", { name: "Keep in step through a folder" }) });

test("off: the folder chosen in the dialog is kept in step through under the name typed; stopping asks for no folder", async () => {
  await page.addInitScript(([stateOff, stateOn]) => {
    window.__answers.get_sync_state = stateOff;
    window.__answers.choose_sync_folder = "/home/ada/Sync";
    window.__answers.set_sync_folder = ({ folder, computerName }) => folder === null
      ? { ...stateOn, folder: null, computers: [] }
      : { ...stateOn, computer: { ...stateOn.computer, name: computerName ?? stateOn.computer.name } };
  }, [off, on]);
  await page.goto(`${pages.origin}/settings`);
  await card().getByText("No folder chosen: this word book is kept on this computer only.").waitFor();
  const name = card().getByRole("textbox", { name: "This computer's name" });
  await hasValue(name, "desk", "the host's name until another is given");
  // Nothing of the folder's state while there is none.
  await card().getByRole("button", { name: "Stop keeping in step" }).waitFor({ state: "detached" });

  await name.fill("  study desk ");
  await card().getByRole("button", { name: "Choose a folder..." }).click();
  await card().getByText("/home/ada/Sync").waitFor();
  await card().getByRole("status").filter({ hasText: "Up to date" }).waitFor();
  await card().getByText(`laptop · last wrote 2027-01-03 14:05`).waitFor();
  assert.deepEqual(await pages.calls("set_sync_folder"), [{ folder: "/home/ada/Sync", computerName: "study desk" }]);
  await hasValue(name, "study desk", "the name as the program answered it");

  await card().getByRole("button", { name: "Stop keeping in step" }).click();
  await card().getByText("No folder chosen: this word book is kept on this computer only.").waitFor();
  assert.deepEqual((await pages.calls("set_sync_folder"))[1], { folder: null, computerName: null });
});

test("a dialog closed without a folder changes nothing; a refused folder and a pause say why in the learner's words", async () => {
  await page.addInitScript((stateOff) => {
    window.__answers.get_language = { language: "fr", systemLanguage: "en", effective: "fr" };
    window.__answers.get_sync_state = stateOff;
    window.__answers.choose_sync_folder = null;
    window.__answers.set_sync_folder = () => Promise.reject("There is no folder at /media/usb/Sync");
  }, off);
  await page.goto(`${pages.origin}/settings`);
  const choose = page.getByRole("button", { name: "Choisir un dossier…" });
  await choose.click();
  await eventually(() => pages.calls("choose_sync_folder"), [{}]);
  await page.evaluate(() => { window.__answers.choose_sync_folder = "/media/usb/Sync"; });
  await choose.click();
  await page.locator(".Toastify__toast").filter({ hasText: "Impossible de modifier la synchronisation\u00a0: Il n’y a pas de dossier à /media/usb/Sync" }).waitFor();
  // The notice while paused, in the learner's words too.
  await page.evaluate((stateOff) => {
    window.__answers.get_sync_state = { ...stateOff, folder: "/media/usb/Sync", problem: "The folder cannot be reached: keeping in step is paused until it is back" };
  }, off);
  await emitWhenHeard(page, "sync-changed");
  await page.getByRole("alert").filter({ hasText: "Le dossier est inaccessible\u00a0: la synchronisation est en pause jusqu’à son retour" }).waitFor();
  // The first dialog, closed without a choice, asked for nothing.
  assert.deepEqual(await pages.calls("set_sync_folder"), [{ folder: "/media/usb/Sync", computerName: "desk" }]);
});

test("a name is saved with the folder in use; an empty one is refused by the field", async () => {
  await page.addInitScript((stateOn) => {
    window.__answers.get_sync_state = stateOn;
    window.__answers.set_sync_folder = ({ computerName }) => ({ ...stateOn, computer: { ...stateOn.computer, name: computerName } });
  }, on);
  await page.goto(`${pages.origin}/settings`);
  const name = card().getByRole("textbox", { name: "This computer's name" });
  await hasValue(name, "desk");
  await name.fill("");
  await card().getByRole("button", { name: "Save Name" }).click();
  await eventually(() => name.evaluate((field) => field.validity.valueMissing), true);
  await name.fill("Ada's laptop");
  await name.press("Enter");
  await eventually(() => pages.calls("set_sync_folder"), [{ folder: "/home/ada/Sync", computerName: "Ada's laptop" }],
    "one save: the empty name sent nothing");
  await page.locator(".Toastify__toast").filter({ hasText: "Saved!" }).waitFor();
});

test("paused, out of step, files unread: each said, and drawn anew at \"sync-changed\"", async () => {
  await page.addInitScript((stateOn) => {
    window.__answers.get_sync_state = { ...stateOn, upToDate: false, computers: [] };
  }, on);
  await page.goto(`${pages.origin}/settings`);
  await card().getByRole("status").filter({ hasText: "Not up to date yet: changes are on their way." }).waitFor();
  await card().getByText("No other computer has written to this folder yet.").waitFor();

  await page.evaluate((stateOn) => {
    window.__answers.get_sync_state = {
      ...stateOn,
      upToDate: false,
      problem: "The folder cannot be reached: keeping in step is paused until it is back",
      computers: [...stateOn.computers, { id: "c".repeat(32), name: "office", lastWrite: stateOn.computers[0].lastWrite + 60_000 }],
      unreadableFiles: [{ file: `quillory/${"b".repeat(32)}/changes-000000000007.zst`, reason: "the file is cut short" }],
    };
  }, on);
  await emitWhenHeard(page, "sync-changed");
  await card().getByRole("alert").filter({ hasText: "The folder cannot be reached: keeping in step is paused until it is back" }).waitFor();
  assert.deepEqual(await card().getByRole("list", { name: "Other computers" }).getByRole("listitem").allTextContents(),
    ["laptop · last wrote 2027-01-03 14:05", "office · last wrote 2027-01-03 14:06"]);
  await card().getByRole("list", { name: /could not be read/ }).getByText(`quillory/${"b".repeat(32)}/changes-000000000007.zst`).waitFor();
  // The notice stands in place of the up-to-date line.
  await card().getByRole("status").waitFor({ state: "detached" });
});

test("when another computer last wrote, in the page's language", async () => {
  const cases = [{ tag: "de", text: "zuletzt geschrieben am" }, { tag: "ja", text: "最終書き込み" }];
  for (const { tag, text } of cases) {
    const tab = await pages.browser.newPage();
    await tab.addInitScript({ path: new URL("./fake-bridge.js", import.meta.url).pathname });
    await tab.addInitScript(([language, stateOn]) => {
      window.__answers.get_language = { language, systemLanguage: "en", effective: language };
      window.__answers.get_sync_state = stateOn;
    }, [tag, on]);
    // The language's own way with a day and a time, as this browser's Intl writes it.
    const time = await tab.evaluate(([language, ms]) => new Intl.DateTimeFormat(language,
      { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" }).format(ms), [tag, lastWrite]);
    await tab.goto(`${pages.origin}/settings`);
    await tab.getByText(`${text} ${time}`).waitFor();
    await tab.close();
  }
});

test("topics, words and their memory that another computer made are drawn at \"sync-changed\"", async () => {
  await page.addInitScript(() => {
    window.__answers.get_topics = [{ id: 1, topic: "French", is_active: true }];
    window.__answers.get_words_page = { total: 1, offset: 0, words: [{ id: 1, word: "chat", meaning: "cat", topic: "French" }] };
  });
  await page.goto(`${pages.origin}/`);
  await page.getByRole("link", { name: "French" }).waitFor();
  await page.evaluate(() => {
    window.__answers.get_topics = [{ id: 1, topic: "French", is_active: true }, { id: 2, topic: "German", is_active: false }];
  });
  await emitWhenHeard(page, "sync-changed");
  await page.getByRole("link", { name: "German" }).waitFor();

  await page.getByRole("link", { name: "French" }).click();
  await page.getByRole("cell", { name: "Known: chat" }).waitFor();
  const memoryReads = (await pages.calls("get_word_memory")).length;
  await page.evaluate(() => {
    window.__answers.get_words_page = { total: 2, offset: 0, words: [
      { id: 1, word: "chat", meaning: "cat", topic: "French" }, { id: 3, word: "chien", meaning: "dog", topic: "French" }] };
  });
  await emitWhenHeard(page, "sync-changed");
  await page.getByRole("cell", { name: "Known: chien" }).waitFor();
  await eventually(() => pages.calls("get_word_memory").then((calls) => calls.length), (n) => n > memoryReads, "the memory read again");
});

test("the learner's preferences another computer changed show in Settings; this computer's own stay", async () => {
  await page.addInitScript(() => {
    window.__answers.get_preferences = { theme: "dark", quietStart: "22:00", quietEnd: "07:00", spaced: false, retention: 0.9, quiz: false, speakReminders: false, language: null, relearningSteps: [10] };
  });
  await page.goto(`${pages.origin}/settings`);
  const spaced = page.getByRole("switch", { name: "Bring back the words I am about to forget" });
  await eventually(() => spaced.isChecked(), false);
  await page.evaluate(() => {
    window.__answers.get_preferences = { ...window.__answers.get_preferences, theme: "light", spaced: true, retention: 0.85 };
  });
  await emitWhenHeard(page, "sync-changed");
  await eventually(() => spaced.isChecked(), true);
  await page.getByText("Desired retention: 85 %").waitFor();
  // The theme is this computer's: what another's answer says of it is not taken.
  await eventually(() => page.getByRole("radio", { name: "Dark" }).isChecked(), true);
});
