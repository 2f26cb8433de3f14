// Another program holding the word book (`sqlite3` inside BEGIN EXCLUSIVE, as a sync or backup
// tool might): the pages still read it, a change says who holds it, and the main page says so
// until the hold ends.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { Session, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

after(async () => {
  await session?.stop();
});

const held = "Another program is using the word book; nothing was changed. Try again in a moment.";
const notice = "Another program is using the word book. Words can still be read";

test("a word book another program holds: reads answer, a change answers who holds it, the notice comes and goes", async () => {
  session = await Session.start();
  const run = await session.launch();
  assert.equal((await run.main.invoke("add_word", { word: "chat", meaning: "cat", topic: "Français" })).ok, true);
  const ui = new Ui(run.main);
  await ui.reload();
  await ui.seeText("Français");

  const book = join(session.root, "data", "com.quillory.desktop", "quillory.db");
  const holder = spawn("sqlite3", [book], { stdio: ["pipe", "ignore", "inherit"] });
  holder.stdin.write("BEGIN EXCLUSIVE;\nUPDATE words SET meaning = 'held';\n");
  try {
    await until(async () => (await run.main.invoke("is_word_book_held")).value === true, "the book held by sqlite3");
    const params = { topicId: 1, sortField: "word", sortDirection: "asc" };
    const calls = [
      ["get_topics", {}], ["get_settings", {}], ["get_words_page", { params, offset: 0, limit: 50 }],
      ["get_preferences", {}], ["get_language", {}], ["get_progress", {}], ["get_word_memory", { topicId: 1 }],
      ["get_known_words", { topicId: 1 }], ["get_word_book_state", {}], ["get_user_data", {}],
      ["get_tray_notice", {}], ["take_undelivered_answers", {}],
      ["add_word", { word: "chien", meaning: "dog", topic: "Français" }],
      ["update_settings", { intervalMinutes: 5, isActive: true }],
      ["toggle_topic", { topic: "Français" }],
    ];
    const times = [];
    for (const [name, args] of calls) {
      const began = performance.now();
      const answer = await run.main.invoke(name, args);
      times.push(`${name} ${Math.round(performance.now() - began)} ms`);
      if (name.startsWith("get_") || name === "take_undelivered_answers") assert.equal(answer.ok, true, `${name}: ${answer.value}`);
      else assert.deepEqual(answer, { ok: false, value: held }, name);
    }
    console.log(`while sqlite3 holds the book: ${times.join(", ")}`);
    const page = await run.main.invoke("get_words_page", { params, offset: 0, limit: 50 });
    assert.equal(page.value.words[0].meaning, "cat", "what was stored before the hold");

    await ui.seeText(notice);
    await ui.reload();
    await ui.seeText(notice);
  } finally {
    holder.stdin.end("ROLLBACK;\n");
  }
  await new Promise((resolve) => holder.once("exit", resolve));
  await ui.gone(notice);
  assert.equal((await run.main.invoke("add_word", { word: "chien", meaning: "dog", topic: "Français" })).ok, true);
});
