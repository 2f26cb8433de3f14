// The windows live in a process of their own: started when a window is asked for, gone a while
// after the last one closes (the web engine's memory with it), while the resident program keeps
// the tray and the reminders; each side survives the other's death as it should.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Session, alive, until, testProgram, windowProcess, windowProcesses } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

after(async () => {
  await session?.stop();
});

// Bytes the kernel holds for window process `pid` on its channel to the program: the sockets of
// `pid` whose peer is one of the program's (ss's columns: netid, state, Recv-Q, Send-Q, local
// address and inode, peer address and inode, processes).
function waitingInChannel(run, pid) {
  const sockets = execFileSync("ss", ["-x", "-p"], { encoding: "utf8" }).split("\n").slice(1).map((l) => l.trim().split(/\s+/));
  const program = new Set(sockets.filter((c) => c[8]?.includes(`pid=${run.child.pid},`)).map((c) => c[5]));
  return sockets.filter((c) => c[8]?.includes(`pid=${pid},`) && program.has(c[7])).reduce((sum, c) => sum + Number(c[2]), 0);
}

const reminders = () => session.notifications.filter((n) => n.summary === "soleil");
const hasWindowProcess = (run) => windowProcess(run) !== undefined;
const hasWebEngine = (run) => windowProcesses(run).some((p) => p.name.startsWith("QtWebEngine"));

test("closed, the window process goes after its grace; reminders go on and a clicked one brings the window back on its word", async () => {
  session = await Session.start();
  await session.startAccountServer();  // the test build, for its short minute, needs one
  // The desktop's opener of links, standing in: it notes the environment it was given.
  const bin = join(session.root, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nenv > "${join(bin, "opened.env")}.part"\nmv "${join(bin, "opened.env")}.part" "${join(bin, "opened.env")}"\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  const run = await session.launch({ command: testProgram, minuteMs: 700, windowGraceMs: 1500,
    env: { PATH: `${bin}:${process.env.PATH}` } });
  assert.ok(hasWindowProcess(run) && hasWebEngine(run), JSON.stringify(windowProcesses(run)));
  // Its pages are drawn in software: the system's OpenGL driver (Mesa here) is never loaded...
  assert.doesNotMatch(readFileSync(`/proc/${windowProcess(run).pid}/maps`, "utf8"), /libGLX_mesa|\/dri\/|libLLVM/);
  // ...and what chose that stays out of the programs the windows start.
  assert.deepEqual(await run.main.shell("openUrl", "https://example.com/"), { ok: true, value: null });
  await until(() => existsSync(join(bin, "opened.env")), "the link handed to the opener");
  assert.doesNotMatch(readFileSync(join(bin, "opened.env"), "utf8"), /^(QT_QUICK_BACKEND|QT_XCB_GL_INTEGRATION)=/m);
  // A name of 100 MB is none of the commands, and its error says so briefly.
  const unknown = await run.main.evaluate(`window.__QUILLORY__.invoke("n".repeat(100_000_000))
    .then(() => "answered", (error) => error)`);
  assert.equal(unknown, `command ${"n".repeat(200)}\u2026 not found`);
  const page = run.main;
  await page.invoke("add_word", { word: "soleil", meaning: "sun", topic: "Ciel" });
  await page.invoke("toggle_topic", { topic: "Ciel" });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });

  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the window hidden");
  await until(() => windowProcesses(run).length === 0, "the window process and its web engine gone");
  const before = reminders().length;
  await until(() => reminders().length >= before + 2, "reminders with no window process", 20000);

  // A reminder clicked: a new window process, the word book on the word.
  session.clickNotification(reminders().at(-1).id);
  await until(() => session.isViewable("Quillory"), "the window shown by the click");
  const reopened = await session.page(run, (url) => url.startsWith("quillory://app/"));
  const ui = new Ui(reopened);
  await until(() => ui.js(`document.querySelector("tbody tr[data-highlighted] td")?.textContent === "soleil"`),
    "the clicked word highlighted in its word book");
  await reopened.invoke("update_settings", { intervalMinutes: 1, isActive: false });
});

test("a killed window process leaves the reminders running and Open starts a new one, even one sent as it died; a killed program takes its windows along", async () => {
  await session?.stop();
  session = await Session.start();
  await session.startAccountServer();
  const run = await session.launch({ command: testProgram, minuteMs: 700 });
  await run.main.invoke("add_word", { word: "soleil", meaning: "sun", topic: "Ciel" });
  await run.main.invoke("toggle_topic", { topic: "Ciel" });
  await run.main.invoke("update_settings", { intervalMinutes: 1, isActive: true });

  process.kill(windowProcess(run).pid, "SIGKILL");
  await until(() => !hasWindowProcess(run), "the window process gone");
  const before = reminders().length;
  await until(() => reminders().length >= before + 2, "reminders after the window process died", 20000);
  assert.equal(run.exit, null, "the program still runs");

  // "Open" from the tray menu: a new window process.
  const choose = await session.trayMenu();
  choose("Open");
  await until(() => session.isViewable("Quillory"), "the window again");
  const page = await session.page(run, (url) => url === "quillory://app/");
  assert.equal((await page.invoke("get_settings")).value.is_active, true);
  assert.ok(hasWindowProcess(run) && hasWebEngine(run), JSON.stringify(windowProcesses(run)));

  // Closed and killed again, a second launch asks for the window the same way.
  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the window hidden");
  process.kill(windowProcess(run).pid, "SIGKILL");
  await until(() => !hasWindowProcess(run), "the window process gone again");
  const second = await session.launch({ command: testProgram, waitForPage: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await until(() => session.isViewable("Quillory"), "the window after a second launch");

  // A launch whose Show reaches a window process that dies before it can act on it (stopped,
  // then killed): the window comes from a new one.
  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the window hidden once more");
  const doomed = windowProcess(run).pid;
  process.kill(doomed, "SIGSTOP");
  const third = await session.launch({ command: testProgram, waitForPage: false });
  assert.deepEqual(await third.exited, { code: 0, signal: null });
  await until(() => waitingInChannel(run, doomed) > 0, "the Show in the stopped window process's channel");
  process.kill(doomed, "SIGKILL");
  await until(() => session.isViewable("Quillory"), "the window from the window process after the dead one", 30000);
  assert.notEqual(windowProcess(run).pid, doomed);

  const survivors = windowProcesses(run).map((p) => p.pid);
  run.child.kill("SIGKILL");
  await run.exited;
  await until(() => survivors.every((pid) => !alive(pid)), "the window process ended with the program");
});

test("a window process that crashes is told once a minute, and the notice's Open brings a new window", async () => {
  await session?.stop();
  session = await Session.start();
  const run = await session.launch();
  const notices = () => session.notifications.filter((n) => n.summary === "The Quillory window closed unexpectedly");
  const logged = () => (run.stderr.match(/the window program ended unexpectedly: it crashed \(signal 11\)/g) ?? []).length;

  process.kill(windowProcess(run).pid, "SIGSEGV");
  await until(() => notices().length === 1 && logged() === 1, "the notice and the log of the crash");
  assert.equal(run.exit, null, "the program still runs");
  session.clickNotification(notices()[0].id);
  await until(() => session.isViewable("Quillory"), "the window from the notice's Open");
  const page = await session.page(run, (url) => url === "quillory://app/");
  assert.equal((await page.invoke("get_settings")).ok, true);

  // A second crash within the minute is logged, not told again.
  process.kill(windowProcess(run).pid, "SIGSEGV");
  await until(() => logged() === 2, "the second crash logged");
  await until(() => !hasWindowProcess(run), "the window process gone");
  assert.equal(notices().length, 1);
});
