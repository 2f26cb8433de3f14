// The session's end: a log-out's SIGTERM, a terminal's Ctrl+C (SIGINT) or its close (SIGHUP)
// ends the program as the tray's Quit does, even while its window process is still starting,
// and a word being spoken stops with it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { dirname, join } from "node:path";
import { Session, program, until, windowProcess } from "./lib/desktop.mjs";

let session;

after(async () => {
  await session?.stop();
});

// Every process a run started, wherever it was reparented to: each carries the run's own
// debugging address in its environment (the web engine's helpers too).
function processesOf(run) {
  const marker = `QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:${run.port}\0`;
  return readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, "latin1").includes(marker) &&
        !readFileSync(`/proc/${pid}/stat`, "utf8").match(/\) Z /);
    } catch {
      return false;
    }
  });
}

for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  test(`${signal} while the window process starts ends the program and every process it started`, async () => {
    session ??= await Session.start();
    const run = await session.launch({ waitForPage: false });
    await until(() => windowProcess(run), "the window process started");
    const sent = performance.now();
    run.child.kill(signal);
    assert.deepEqual(await run.exited, { code: 0, signal: null });
    await until(() => processesOf(run).length === 0, "every process of the program gone", 20000, 20);
    console.log(`${signal} while the window starts: all gone in ${Math.round(performance.now() - sent)} ms`);
  });
}

// The window program alone, on a channel whose other end goes as soon as it connects: its
// host, still being made, finds the channel closed. Its grace is two minutes; it ends at once.
test("the window program ends when its channel closes while it starts", async () => {
  session ??= await Session.start();
  const address = join(session.root, "closing-channel");
  const server = createServer((socket) => socket.destroy());
  await new Promise((resolve) => server.listen(address, resolve));
  try {
    const child = spawn(join(dirname(program), "quillory-window"), ["--channel", address, "--grace-ms", "120000"], {
      env: session.env({ XDG_RUNTIME_DIR: session.root, ...(process.getuid() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: "1" } : {}) }),
      stdio: "ignore",
    });
    let ended;
    child.once("exit", (code, signal) => (ended = { code, signal }));
    const started = performance.now();
    await until(() => ended, "the window program's end", 20000, 20).finally(() => child.kill("SIGKILL"));
    console.log(`channel closed as it started: the window program ended after ${Math.round(performance.now() - started)} ms`);
    assert.deepEqual(ended, { code: 0, signal: null });
  } finally {
    server.close();
  }
});

const noSoundServer = (() => {
  try {
    execFileSync("pulseaudio", ["--version"], { stdio: "ignore" });
    return false;
  } catch {
    return "no PulseAudio server to listen with (this machine's sound is PipeWire's)";
  }
})();

test("SIGTERM stops the word being spoken", { skip: noSoundServer }, async () => {
  await session?.stop();
  session = await Session.start();
  await session.startSpeech();
  const run = await session.launch();
  // Long enough to be heard for well over ten seconds when nothing stops it.
  const sentence = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen " +
    "seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five";
  let signalled = 0;
  const heard = await session.recordSound(async () => {
    const before = session.spokenCount();
    assert.deepEqual(await run.main.invoke("speak", { text: sentence, language: "en" }), { ok: true, value: null });
    await until(() => session.spokenCount() > before, "the sentence sent to the speech service");
    await until(() => session.playing(), "the sentence heard", 20000, 20);
    signalled = performance.now();
    run.child.kill("SIGTERM");
    await run.exited;
  }, 4000);
  console.log(`spoken, then SIGTERM: heard ${heard.seconds} s (the end ${Math.round(performance.now() - signalled)} ms later)`);
  assert.deepEqual(run.exit, { code: 0, signal: null });
  assert.ok(heard.seconds < 3, JSON.stringify(heard));
});
