// Start at sign-in: the Settings switch and the system's autostart entry, and a start with
// --background as the entry makes it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Session, settles, until, testProgram, windowProcesses } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;
let run;
let ui;
let entry;

before(async () => {
  session = await Session.start();
  await session.startAccountServer();  // the test build, for its short minute, needs one
  entry = join(session.root, "config", "autostart", "com.quillory.desktop.desktop");
  run = await session.launch();
  ui = new Ui(run.main);
});

after(async () => {
  await session?.stop();
});

// The switch's state once it has its answer: it is disabled until the system's state is read and
// while a change is under way.
const switchState = () => ui.js(`(() => {
  const input = __e2e.find("label", "Start Quillory when I sign in")?.querySelector("input");
  return input && !input.disabled ? input.checked : null;
})()`);
const settled = (checked, what) => settles(switchState, checked, what);

test("the switch writes and removes the autostart entry, which starts the program in the background", async () => {
  await ui.click("a", "Settings");
  await ui.seeText("Start Quillory when I sign in");
  await settled(false, "the switch off by default");

  await ui.click("label", "Start Quillory when I sign in");
  await until(() => existsSync(entry), "the autostart entry");
  const text = readFileSync(entry, "utf8");
  const exec = text.split("\n").find((line) => line.startsWith("Exec="));
  assert.ok(exec.endsWith(" --background"), exec);
  assert.ok(exec.startsWith(`Exec=${realpathSync(process.env.QUILLORY_BIN)} `), exec);
  execFileSync("desktop-file-validate", [entry]);  // throws on an invalid entry
  assert.deepEqual(await run.main.invoke("get_autostart"), { ok: true, value: true });

  await ui.click("label", "Start Quillory when I sign in");
  await until(() => !existsSync(entry), "the entry removed");
  await settled(false, "the switch off again");
});

test("get_autostart reads what is on the system, and a failure to write is a toast", async () => {
  mkdirSync(join(session.root, "config", "autostart"), { recursive: true });
  writeFileSync(entry, "[Desktop Entry]\nType=Application\nName=Quillory\nExec=quillory --background\n");
  assert.deepEqual(await run.main.invoke("get_autostart"), { ok: true, value: true });
  rmSync(entry);
  assert.deepEqual(await run.main.invoke("get_autostart"), { ok: true, value: false });

  // A file where the autostart folder belongs: the system's reason comes back and is shown.
  rmSync(join(session.root, "config", "autostart"), { recursive: true });
  writeFileSync(join(session.root, "config", "autostart"), "");
  await ui.reload();
  await ui.click("a", "Settings");
  await ui.click("label", "Start Quillory when I sign in");
  await ui.seeText("Could not change start at sign-in: cannot create");
  await settled(false, "the switch back off");
  rmSync(join(session.root, "config", "autostart"));
});

test("--background starts without a window but with the tray and the reminders; a later launch shows it, another --background does not", async () => {
  // A desktop of its own, as at sign-in: nothing of the program is running yet.
  await session.stop();
  session = await Session.start();
  await session.startAccountServer();  // the test build, for its short minute, needs one
  const background = await session.launch({ command: testProgram, args: ["--background"], minuteMs: 200, waitForPage: false });
  await until(() => session.trayIcons().length === 1, "a tray icon");
  assert.equal(session.isViewable("Quillory"), false, "no window shown");
  // Only the resident program: no window process, no web engine.
  assert.deepEqual(windowProcesses(background), []);

  // A second start at sign-in (a session restored twice, say) leaves the instance as it is.
  const again = await session.launch({ command: testProgram, args: ["--background"], waitForPage: false });
  assert.deepEqual(await again.exited, { code: 0, signal: null });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(session.isViewable("Quillory"), false, "still no window after a second --background");
  assert.deepEqual(windowProcesses(background), []);

  const second = await session.launch({ command: testProgram, waitForPage: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await until(() => session.isViewable("Quillory"), "the user's launch to show the window");

  // The scheduler runs as ever: a word of an active topic arrives as a notification.
  const page = await session.page(background, (url) => url === "quillory://app/");
  await page.invoke("add_word", { word: "lune", meaning: "moon", topic: "Sky" });
  await page.invoke("toggle_topic", { topic: "Sky" });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  await until(() => session.notifications.find((n) => n.summary === "lune"), "a reminder");
});
