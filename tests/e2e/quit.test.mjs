// Quit from the tray ends the whole program, whatever the speech service's library is doing:
// its reader thread blocked on the service's socket must not hold the program's end.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:net";
import { join } from "node:path";
import { Session, alive, processTree, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

after(async () => {
  await session?.stop();
});

const cases = [
  { name: "after the word book opened", speak: false },
  { name: "after a word was spoken", speak: true },
];

for (const { name, speak } of cases) {
  test(`Quit ${name}: the process tree is gone`, async () => {
    await session?.stop();
    session = await Session.start();
    await session.startSpeech();
    const run = await session.launch();
    await run.main.invoke("add_word", { word: "bonjour", meaning: "hello", topic: "Français" });
    const ui = new Ui(run.main);
    await ui.reload();
    await ui.click("a", "Français");
    await ui.seeText("bonjour");
    // The topic's voices are asked for, as the word book's language dialog does.
    assert.equal((await run.main.invoke("get_voices")).ok, true);
    if (speak) {
      const before = session.spokenCount();
      await until(() => ui.js(`document.querySelector('button[aria-label="Speak bonjour"]')?.disabled === false`), "the speaker");
      await ui.click("button", "Speak bonjour");
      await until(() => session.spokenCount() > before, "the word sent to the speech service");
    }

    const tree = processTree(run.child.pid).map((p) => p.pid);
    const choose = await session.trayMenu();
    const asked = performance.now();
    choose("Quit");
    await until(() => tree.every((pid) => !alive(pid)), "every process of the program to end", 30000, 10);
    console.log(`quit ${name}: ${tree.length} processes gone in ${Math.round(performance.now() - asked)} ms`);
    assert.deepEqual(await run.exited, { code: 0, signal: null });
  });
}

test("a speech service that accepts and never answers: the voices answer none in time, other commands meanwhile, and Quit still quits", async () => {
  await session?.stop();
  session = await Session.start();
  const address = join(session.root, "silent-speechd.sock");
  const held = [];
  const silent = createServer((socket) => held.push(socket));
  await new Promise((resolve) => silent.listen(address, resolve));
  try {
    const run = await session.launch({ env: { SPEECHD_ADDRESS: `unix_socket:${address}` } });
    const voices = run.main.invoke("get_voices");
    await until(() => held.length > 0, "the program to connect to the speech service");
    assert.equal((await run.main.invoke("get_topics")).ok, true);
    assert.deepEqual(await voices, { ok: true, value: [] });

    const tree = processTree(run.child.pid).map((p) => p.pid);
    const choose = await session.trayMenu();
    const asked = performance.now();
    choose("Quit");
    await until(() => tree.every((pid) => !alive(pid)), "every process of the program to end", 30000, 10);
    console.log(`quit with the speech service silent: ${tree.length} processes gone in ${Math.round(performance.now() - asked)} ms`);
    assert.deepEqual(await run.exited, { code: 0, signal: null });
  } finally {
    for (const socket of held) socket.destroy();
    silent.close();
  }
});
