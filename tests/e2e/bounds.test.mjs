// A call far larger than any command takes is refused before it is copied: the window program
// and its web engine stay far below three times the largest arguments the core accepts.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { Session, windowProcess, windowProcesses } from "./lib/desktop.mjs";

let session;

after(async () => {
  await session?.stop();
});

const peakMiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
const largestArgsMiB = 129;

test("a 200 MB call is refused with its text, and no process of the window grows past three times the bound", async () => {
  session = await Session.start();
  const run = await session.launch();
  const answer = await run.main.evaluate(`window.__QUILLORY__.invoke("import_words", { text: "x".repeat(200e6), topic: "t" })
    .then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))`);
  assert.deepEqual(answer, { ok: false, value: "import_words: the arguments are too large" });
  const window = windowProcess(run);
  const peaks = windowProcesses(run).map((p) => ({ name: p.name, peak: peakMiB(p.pid) }));
  console.log(`refused 200 MB call: peak ${peaks.map((p) => `${p.name} ${Math.round(p.peak)} MiB`).join(", ")}`);
  assert.ok(window, "the window program runs");
  for (const { name, peak } of peaks) assert.ok(peak < 3 * largestArgsMiB, `${name} peaked at ${Math.round(peak)} MiB`);
});
