// Two computers' word books kept in step by a real sync tool: two Syncthings share a folder over
// 127.0.0.1, and two programs with homes of their own each keep in step through its own copy of
// it, one set in Settings through the folder dialog, the other by the command. A word added and
// graded on one comes to the other with its memory; grades made on both while the Syncthings are
// stopped meet once they are started again, and both books end with every grade; a folder that
// goes pauses keeping in step with a notice, and what was made meanwhile goes out once it is back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { Session, settles, until } from "./lib/desktop.mjs";
import { SyncthingPair } from "./lib/syncthing.mjs";
import { Ui } from "./lib/ui.mjs";

let session;
let pair;
let desk;
let laptop;

// A computer of its own: data, configuration and runtime folders apart from the other's, so
// that each is the one instance of its own home.
async function computer(name) {
  const home = join(session.root, name);
  const runtimeDir = join(home, "run");
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  return session.launch({ dataHome: join(home, "data"), configHome: join(home, "config"), runtimeDir });
}

before(async () => {
  session = await Session.start();
  pair = await SyncthingPair.start(join(session.root, "syncthing"), { PATH: process.env.PATH, HOME: session.root });
  desk = await computer("desk");
  laptop = await computer("laptop");
});

after(async () => {
  await pair?.stop();
  await session?.stop();
});

const answer = async (run, name, args) => {
  const reply = await run.main.invoke(name, args);
  assert.ok(reply.ok, `${name}: ${JSON.stringify(reply.value)}`);
  return reply.value;
};
const topicId = async (run, name) => (await answer(run, "get_topics")).find((t) => t.topic === name)?.id;
const wordsOf = async (run, topic) => {
  const id = await topicId(run, topic);
  if (id === undefined) return [];
  return answer(run, "get_words", { params: { topicId: id, sortField: "word", sortDirection: "asc", search: null } });
};
// A word's memory as the book holds it: its grades, stability, difficulty and due day.
const memoryOf = async (run, topic, word) => {
  const id = await topicId(run, topic);
  if (id === undefined) return null;
  const found = (await wordsOf(run, topic)).find((w) => w.word === word);
  if (!found) return null;
  const memory = (await answer(run, "get_word_memory", { topicId: id })).find((m) => m.id === found.id);
  return memory ? { grades: memory.grades, stability: memory.stability, difficulty: memory.difficulty, due: memory.due } : null;
};

test("a folder chosen in Settings and one set by the command: a word added and graded on one comes to the other with its memory", async () => {
  // The desk: Settings, its name typed, the folder chosen in the program's own dialog.
  const ui = new Ui(desk.main);
  await ui.click("a", "Settings");
  await ui.seeText("Keep in step through a folder");
  await ui.seeText("No folder chosen: this word book is kept on this computer only.");
  await ui.fill("This computer's name", "desk");
  await ui.click("button", "Choose a folder...");
  const title = "Choose the folder to keep in step through";
  await until(() => session.isViewable(title), "the folder dialog");
  session.x(["xdotool", "search", "--name", `^${title}$`, "windowfocus", "--sync"]);
  session.x(["xdotool", "key", "--clearmodifiers", "ctrl+a"]);
  session.x(["xdotool", "type", "--delay", "5", pair.a.folder]);
  session.x(["xdotool", "key", "Return"]);
  await ui.seeText(pair.a.folder);
  const deskState = await answer(desk, "get_sync_state");
  assert.deepEqual([deskState.folder, deskState.computer.name], [pair.a.folder, "desk"]);

  // The laptop by the command, which answers the state once its first pass is done.
  const laptopState = await answer(laptop, "set_sync_folder", { folder: pair.b.folder, computerName: "laptop" });
  assert.deepEqual(Object.keys(laptopState).slice(0, 5), ["folder", "computer", "computers", "upToDate", "problem"]);
  assert.deepEqual([laptopState.folder, laptopState.computer.name, laptopState.problem], [pair.b.folder, "laptop", null]);
  assert.notEqual(laptopState.computer.id, deskState.computer.id, "two homes are two computers");

  await answer(desk, "add_word", { word: "chat", meaning: "cat", topic: "French" });
  const [chat] = await wordsOf(desk, "French");
  await answer(desk, "grade_word", { id: chat.id, grade: "good" });
  const graded = await settles(() => memoryOf(desk, "French", "chat"), (m) => m?.grades === 1, "the desk's grade");

  // Over Syncthing to the laptop: the word, and its memory as the desk's.
  await settles(() => wordsOf(laptop, "French").then((words) => words.map((w) => [w.word, w.meaning])), [["chat", "cat"]],
    "the word on the laptop", 60000);
  assert.deepEqual(await settles(() => memoryOf(laptop, "French", "chat"), (m) => m?.grades === 1, "its memory on the laptop", 60000), graded);
  // Each sees the other by its name, and the desk's page says so without being asked.
  await settles(async () => (await answer(laptop, "get_sync_state")).computers.map((c) => c.name), ["desk"], "the desk seen from the laptop", 60000);
  await ui.seeText("laptop", 60000);
  await ui.seeText("Up to date", 60000);
});

test("both grade the same word while their Syncthings are stopped; started again, both books hold both grades", async () => {
  await pair.halt();
  const deskWord = (await wordsOf(desk, "French")).find((w) => w.word === "chat");
  const laptopWord = (await wordsOf(laptop, "French")).find((w) => w.word === "chat");
  await answer(desk, "grade_word", { id: deskWord.id, grade: "again" });
  await answer(laptop, "grade_word", { id: laptopWord.id, grade: "good" });
  // Each has its own grade first.
  await settles(() => memoryOf(desk, "French", "chat").then((m) => m?.grades), 2, "the desk's second grade");
  await settles(() => memoryOf(laptop, "French", "chat").then((m) => m?.grades), 2, "the laptop's second grade");

  await pair.restart();
  const deskMemory = await settles(() => memoryOf(desk, "French", "chat"), (m) => m?.grades === 3, "all three grades on the desk", 60000);
  const laptopMemory = await settles(() => memoryOf(laptop, "French", "chat"), (m) => m?.grades === 3, "all three grades on the laptop", 60000);
  // The same log replayed through the same model: the same memory on both.
  assert.deepEqual(laptopMemory, deskMemory);
  await pair.inStep();
  assert.equal((await answer(desk, "get_sync_state")).problem, null);
});

test("a folder that goes pauses keeping in step with a notice, and it goes on once the folder is back", async () => {
  // Syncthing stopped first: it is not what this is about.
  await pair.halt();
  const ui = new Ui(desk.main);
  const away = `${pair.a.folder}-away`;
  // Gone as a drive's folder goes when the drive is taken away: the system tells of it.
  cpSync(pair.a.folder, away, { recursive: true });
  rmSync(pair.a.folder, { recursive: true });
  await ui.seeText("The folder cannot be reached: keeping in step is paused until it is back");
  assert.match((await answer(desk, "get_sync_state")).problem, /cannot be reached/);
  // A word added meanwhile waits in the book.
  await answer(desk, "add_word", { word: "souris", meaning: "mouse", topic: "French" });
  // Back: the folder it was in tells of it.
  renameSync(away, pair.a.folder);
  await settles(async () => (await answer(desk, "get_sync_state")).problem, null, "the desk going on");
  await ui.gone("The folder cannot be reached: keeping in step is paused until it is back");
  // Nothing was lost: the word made while the folder was away reaches the laptop.
  await pair.restart();
  await settles(() => wordsOf(laptop, "French").then((words) => words.map((w) => w.word)), ["chat", "souris"],
    "the word made while paused, on the laptop", 60000);
});
