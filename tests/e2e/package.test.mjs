// The Debian package as built: its contents unpacked to a folder of their own, the program
// started from there once (window, tray, a command answered), and without each of its helper
// programs. The test command builds the package and names the folder; without it there is
// nothing to test.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { Session, until } from "./lib/desktop.mjs";

const root = process.env.QUILLORY_PACKAGE_ROOT;
let session;

after(async () => {
  await session?.stop();
});

test("the packaged program starts: window, tray icon and a command answered", { skip: !root && "no unpacked package named" }, async () => {
  const program = join(root, "usr", "bin", "quillory");
  assert.ok(existsSync(join(root, "usr", "share", "applications", "com.quillory.desktop.desktop")));
  session = await Session.start();
  const run = await session.launch({ command: program });
  await until(() => session.isViewable("Quillory"), "the main window");
  await until(() => session.trayIcons().length === 1, "the tray icon");
  assert.deepEqual(await run.main.invoke("get_settings"), { ok: true, value: { id: 1, interval_minutes: 60, is_active: false } });
});

// A copy of the unpacked package without one of its helper programs, and a runtime and data
// folder of its own, so it starts as a first instance.
function brokenCopy(name, helper) {
  const broken = join(session.root, `without-${helper}`);
  cpSync(root, broken, { recursive: true });
  rmSync(join(broken, "usr", "libexec", "quillory", helper));
  const runtimeDir = join(session.root, `${name}-runtime`);
  mkdirSync(runtimeDir, { mode: 0o700 });
  return { command: join(broken, "usr", "bin", "quillory"), runtimeDir, dataHome: join(session.root, `${name}-data`) };
}

test("without its fetch helper the packaged program starts and its words work; the account says NETWORK_ERROR", { skip: !root && "no unpacked package named" }, async () => {
  session ??= await Session.start();
  const run = await session.launch(brokenCopy("no-fetch", "quillory-fetch"));
  const page = run.main;
  assert.deepEqual(await page.invoke("add_word", { word: "chat", meaning: "cat", topic: "French" }), { ok: true, value: null });
  assert.equal((await page.invoke("get_topics")).value[0].topic, "French");
  assert.deepEqual(await page.invoke("login", { email: "a@b.c", password: "pw" }), { ok: false, value: "NETWORK_ERROR" });
  assert.match(run.stderr, /cannot start the fetch helper \S+\/libexec\/quillory\/quillory-fetch: No such file or directory/);
  assert.equal(run.exit, null, "the program still runs");
});

test("without its window program the packaged program runs, and Open says why no window comes", { skip: !root && "no unpacked package named" }, async () => {
  // A desktop of its own, so the one icon in its tray is this program's.
  await session?.stop();
  session = await Session.start();
  const run = await session.launch({ ...brokenCopy("no-window", "quillory-window"), waitForPage: false });
  const told = () => session.notifications.filter((n) => n.summary === "Quillory cannot open its window");
  // The window asked for at the start, then from the tray.
  await until(() => told().length === 1, "the notification for the window of the start");
  assert.match(told()[0].body, /^The window program \S+\/libexec\/quillory\/quillory-window could not be started: .*No such file or directory$/);
  await until(() => session.trayIcons().length === 1, "the tray icon");
  const choose = await session.trayMenu();
  choose("Open");
  await until(() => told().length === 2, "the notification for Open");
  assert.equal(run.exit, null, "the program still runs");
});
