// The program as the desktop's other programs are: --help and --version answer and start
// nothing, and the main window comes back with the size and place it had, in a window process
// of its own after the last one ended.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { Session, until, program, testProgram, windowProcesses } from "./lib/desktop.mjs";

let session;

after(async () => {
  await session?.stop();
});

const answers = [
  { args: ["--help"], said: /^Usage: quillory \[--background\]\n[\s\S]*--background[\s\S]*--version/ },
  { args: ["-h"], said: /^Usage: quillory / },
  { args: ["--version"], said: /^quillory \d+\.\d+\.\d+\n$/ },
  { args: ["--background", "--version"], said: /^quillory \d+\.\d+\.\d+\n$/ },
];
for (const { args, said } of answers) {
  test(`quillory ${args.join(" ")} answers, ends with 0 and starts nothing`, async () => {
    session ??= await Session.start();
    // A runtime folder of its own: a program that started would claim its single instance there.
    const runtimeDir = mkdtempSync(join(session.root, "runtime-"));
    const ran = spawnSync(program, args, { env: session.env({ XDG_RUNTIME_DIR: runtimeDir }), encoding: "utf8", timeout: 20000 });
    assert.equal(ran.status, 0, ran.stderr);
    assert.match(ran.stdout, said);
    assert.deepEqual(readdirSync(runtimeDir), [], "no instance claimed");
    assert.equal(session.windows().length, 0, "no window of the program");
  });
}

// Moved and sized by the user (xdotool as the window manager would), then closed: the next
// window process shows it there again, or on the screen when it was left off every screen.
const places = [
  { name: "on the screen", to: { x: 210, y: 140, w: 900, h: 620 },
    back: (g) => g.x === 210 && g.y === 140 && g.w === 900 && g.h === 620 },
  { name: "off every screen", to: { x: 3000, y: 2400, w: 700, h: 500 },
    back: (g) => g.w === 700 && g.h === 500 && g.x >= 0 && g.y >= 0 && g.x + g.w <= 1280 && g.y + g.h <= 800 },
];
for (const { name, to, back } of places) {
  test(`the main window comes back with its size and place after its process ended: ${name}`, async () => {
    await session?.stop();
    session = await Session.start();
    await session.startAccountServer();  // the test build, for its short grace, needs one
    const run = await session.launch({ command: testProgram, windowGraceMs: 500 });
    await until(() => session.isViewable("Quillory"), "the window");
    const id = session.windowId("Quillory");
    session.x(["xdotool", "windowsize", id, String(to.w), String(to.h), "windowmove", id, String(to.x), String(to.y)]);
    await until(() => {
      const g = session.geometry(id);
      return g && g.x === to.x && g.y === to.y && g.w === to.w && g.h === to.h;
    }, "the window moved and sized");
    session.closeWindow("Quillory");
    await until(() => windowProcesses(run).length === 0, "the window process gone");

    const second = await session.launch({ command: testProgram, waitForPage: false });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    let last;
    await until(() => {
      const shown = session.windowId("Quillory");
      return shown && (last = session.geometry(shown)) && back(last);
    }, "the window again, where it was").catch((error) => assert.fail(`${error.message}: ${JSON.stringify(last)}`));
  });
}
