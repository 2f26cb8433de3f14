// The Debian package as built: its contents unpacked to a folder of their own, the program
// started from there once (window, tray, a command answered). The test command builds the
// package and names the folder; without it there is nothing to test.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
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
