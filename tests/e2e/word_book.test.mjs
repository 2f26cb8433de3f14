// A damaged word book in the real program: the day's backup made at start, the book damaged
// while the program is away, the next start read-only with its notice, and the way back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { closeSync, openSync, readdirSync, readFileSync, rmSync, statSync, writeSync } from "node:fs";
import { join } from "node:path";
import { Session, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

before(async () => {
  session = await Session.start();
});

after(async () => {
  await session?.stop();
});

async function quit(run) {
  const choose = await session.trayMenu();
  choose("Quit");
  assert.deepEqual(await run.exited, { code: 0, signal: null });
}

test("a damaged book starts read-only, says so, and goes back to its backup", async () => {
  const dataHome = join(session.root, "data");
  const folder = join(dataHome, "com.quillory.desktop");
  let run = await session.launch({ dataHome });
  // Enough words that the middle of the file is theirs.
  const list = Array.from({ length: 3000 }, (_, i) => `word${i},${"m".repeat(200)}`).join("\n");
  const imported = await run.main.invoke("import_words", { text: list, topic: "pets", dryRun: false });
  assert.equal(imported.ok, true, JSON.stringify(imported.value));
  await quit(run);
  // The day's copy is made at start: without the one of the empty book, the next start makes
  // one of these words.
  rmSync(join(folder, "backups"), { recursive: true, force: true });
  run = await session.launch({ dataHome });
  const backups = await until(async () => {
    const listed = await run.main.invoke("list_backups");
    return listed.ok && listed.value.length === 1 && listed.value;
  }, "the day's backup");
  assert.equal(backups[0].reason, "daily");
  await quit(run);

  const book = join(folder, "quillory.db");
  const descriptor = openSync(book, "r+");
  const garbage = Buffer.alloc(12 * 1024);
  for (let i = 0; i < garbage.length; i++) garbage[i] = (i * 2654435761) >>> 24;
  writeSync(descriptor, garbage, 0, garbage.length, Math.floor(statSync(book).size / 2 / 4096) * 4096);
  closeSync(descriptor);
  const damaged = readFileSync(book);

  run = await session.launch({ dataHome });
  const ui = new Ui(run.main);
  await ui.seeText("The word book is damaged");
  await ui.seeText("The word book is damaged: ");
  const refused = await run.main.invoke("add_word", { word: "dog", meaning: "Hund", topic: "pets" });
  assert.equal(refused.ok, false);
  assert.match(refused.value, /^The word book is damaged: .*; nothing was changed$/);
  assert.deepEqual(readFileSync(book), damaged, "the damaged file is never written");

  await ui.click("button", `Restore the backup of ${backups[0].date}`);
  await ui.gone("The word book is damaged");
  await ui.seeText("pets");
  const page = await run.main.invoke("get_words_page", {
    params: { topicId: 1, sortField: "word", sortDirection: "asc" }, offset: 0, limit: 1 });
  assert.equal(page.value.total, 3000, "the words of the backup are back");
  assert.equal((await run.main.invoke("add_word", { word: "dog", meaning: "Hund", topic: "pets" })).ok, true);
  // The book set aside, its log (if any) beside it under its new name.
  const aside = readdirSync(folder).filter((name) => name.startsWith("quillory-damaged-") && name.endsWith(".db"));
  assert.equal(aside.length, 1);
  assert.deepEqual(readFileSync(join(folder, aside[0])), damaged, "the damaged file is kept aside");
  await quit(run);
});
