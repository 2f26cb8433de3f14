// The resident program killed at every moment of its first second leaves nothing of itself
// behind: no window program and no web engine process, whichever of them had started.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { Session, alive, until } from "./lib/desktop.mjs";

let session;

after(async () => {
  await session?.stop();
});

/** The live processes whose environment carries `mark`: the run and all it started. */
function marked(mark) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(mark) && alive(Number(entry))) {
        found.push(Number(entry));
      }
    } catch {}
  }
  return found;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test("the resident program killed at every 10 ms of its first second: nothing it started outlives it", async () => {
  session = await Session.start();
  let slowest = 0;
  let mostSeen = 0;
  for (let at = 0; at < 1000; at += 10) {
    const mark = `QUILLORY_E2E_START_KILL=${at}`;
    mkdirSync(join(session.root, `kill-${at}`), { recursive: true, mode: 0o700 });
    const [name, value] = mark.split("=");
    const run = await session.launch({
      waitForPage: false,
      dataHome: join(session.root, `kill-${at}`, "data"),
      runtimeDir: join(session.root, `kill-${at}`),
      env: { [name]: value },
    });
    // The moment of the kill is what the case is about; nothing is read after it but the end.
    await pause(at);
    mostSeen = Math.max(mostSeen, marked(mark).length);
    run.child.kill("SIGKILL");
    await run.exited;
    const killed = performance.now();
    await until(() => marked(mark).length === 0, `every process of the run killed at ${at} ms to end`, 10000, 5);
    slowest = Math.max(slowest, performance.now() - killed);
  }
  console.log(`killed at every 10 ms of the first second: at most ${mostSeen} processes alive at the kill; ` +
              `the last of them gone at most ${Math.round(slowest)} ms after it`);
  assert.ok(mostSeen > 1, "some kill came after the window program started");
});
