// The Debian package as built: its contents unpacked to a folder of their own, the program
// started from there once (window, tray, a command answered), and once without its fetch
// helper. The test command builds the package and names the folder; without it there is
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

test("without its fetch helper the packaged program ends its start: the HTTP client cannot be built", { skip: !root && "no unpacked package named" }, async () => {
  session ??= await Session.start();
  const broken = join(session.root, "broken-package");
  cpSync(root, broken, { recursive: true });
  rmSync(join(broken, "usr", "libexec", "quillory", "quillory-fetch"));
  const runtimeDir = join(session.root, "broken-runtime");
  mkdirSync(runtimeDir, { mode: 0o700 });
  const run = await session.launch({ command: join(broken, "usr", "bin", "quillory"), waitForPage: false, runtimeDir,
    dataHome: join(session.root, "broken-data") });
  assert.deepEqual(await run.exited, { code: 1, signal: null });
  assert.match(run.stderr, /the HTTP client cannot be built: its fetch helper \S+\/libexec\/quillory\/quillory-fetch cannot be run: No such file or directory/);
});
