// A word added on one computer, in the other's word book: two programs with homes of their own
// keep in step through one folder they both use, and for each of QUILLORY_SYNC_RUNS words (10)
// this prints how long after the add the change file appeared in the folder (the writing side's
// batch) and how long after it appeared the word was in the other's book (the reading side's
// notice and pass), then the median and the slowest of each. Run from tests/e2e with
// QUILLORY_BIN and QUILLORY_NOTIFICATION_RECORDER set (bench/sync/run.sh does).
import { existsSync, mkdirSync, watch } from "node:fs";
import { join } from "node:path";
import { Session, until } from "../../tests/e2e/lib/desktop.mjs";

const runs = Number(process.env.QUILLORY_SYNC_RUNS ?? 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const session = await Session.start();
try {
  const folder = join(session.root, "shared");
  mkdirSync(folder);
  const computer = async (name) => {
    const home = join(session.root, name);
    mkdirSync(join(home, "run"), { recursive: true, mode: 0o700 });
    const run = await session.launch({ dataHome: join(home, "data"), configHome: join(home, "config"), runtimeDir: join(home, "run") });
    const state = await run.main.invoke("set_sync_folder", { folder, computerName: name });
    if (!state.ok) throw new Error(`${name}: ${JSON.stringify(state.value)}`);
    return { run, id: state.value.computer.id };
  };
  const desk = await computer("desk");
  const laptop = await computer("laptop");
  const topicOf = async (run) => (await run.main.invoke("get_topics")).value.find((t) => t.topic === "bench")?.id;
  const has = async (run, word) => {
    const topicId = await topicOf(run);
    if (topicId === undefined) return false;
    const words = (await run.main.invoke("get_words", { params: { topicId, sortField: "word", sortDirection: "asc", search: null } })).value;
    return words.some((w) => w.word === word);
  };

  // The moment each whole change file of the desk's appears (renamed into place).
  const appeared = [];
  const deskFolder = join(folder, "quillory", desk.id);
  await until(() => existsSync(deskFolder), "the desk's folder");
  const watcher = watch(deskFolder, (_, name) => {
    if (name && /^changes-\d+\.zst$/.test(name)) appeared.push({ name, at: performance.now() });
  });

  const written = [];
  const read = [];
  for (let i = 0; i < runs; i += 1) {
    const word = `word-${i}`;
    const seen = appeared.length;
    const added = performance.now();
    const answer = await desk.run.main.invoke("add_word", { word, meaning: `meaning ${i}`, topic: "bench" });
    if (!answer.ok) throw new Error(JSON.stringify(answer.value));
    const file = await until(() => appeared[seen], "the change file", 20000, 5);
    await until(() => has(laptop.run, word), "the word on the laptop", 30000, 10);
    const there = performance.now();
    written.push(file.at - added);
    read.push(there - file.at);
    console.log(`${word}: file ${Math.round(file.at - added)} ms after the add, word on the other ${Math.round(there - file.at)} ms after the file`);
  }
  watcher.close();
  console.log(`change file after the add: median ${Math.round(median(written))} ms, slowest ${Math.round(Math.max(...written))} ms`);
  console.log(`word in the other's book after its file: median ${Math.round(median(read))} ms, slowest ${Math.round(Math.max(...read))} ms`);
} finally {
  await session.stop();
}
