// A Wayland session (Weston, headless) with no tray: the program runs there on Qt's Wayland
// platform, windows, pages, reminders and the hand-over of a second launch alike.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { GiveUp, Session, alive, processTree, program, until, testProgram, windowProcess } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

before(async () => {
  session = await Session.start({ wayland: true });
  await session.startAccountServer();  // the test build, for its short minute, needs one
});

after(async () => {
  await session?.stop();
});

const reminders = () => session.notifications.filter((n) => n.summary === "soleil");
const onWayland = (pid) => /libQt6WaylandClient/.test(readFileSync(`/proc/${pid}/maps`, "utf8"));

test("Wayland: the window shows and its pages answer, reminders come; Quit Quillory ends the program", async () => {
  const run = await session.launch({ command: testProgram, minuteMs: 700 });
  const page = run.main;
  await until(async () => (await page.evaluate("document.visibilityState")) === "visible", "the window shown");
  assert.ok(onWayland(run.child.pid) && onWayland(windowProcess(run).pid), "both programs on the Wayland platform");
  assert.deepEqual(await page.invoke("get_tray_notice"), { ok: true, value: true });
  await page.invoke("add_word", { word: "soleil", meaning: "sun", topic: "Ciel" });
  await page.invoke("toggle_topic", { topic: "Ciel" });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  await until(() => reminders().length > 0, "a reminder", 30000);

  const tree = processTree(run.child.pid).map((p) => p.pid);
  const ui = new Ui(page);
  await ui.click("a", "Settings");
  // The page goes with the program, maybe before the click's own answer.
  ui.click("button", "Quit Quillory").catch(() => undefined);
  await until(() => run.exit, "the program to end");
  assert.deepEqual(run.exit, { code: 0, signal: null });
  await until(() => tree.every((pid) => !alive(pid)), "every process of the program gone");
});

test("Wayland: after a --background start reminders come, and a second launch shows the window", async () => {
  const run = await session.launch({ command: testProgram, minuteMs: 700, args: ["--background"], waitForPage: false });
  const before = reminders().length;
  await until(() => {
    if (run.exit) throw new GiveUp(`the program ended: ${JSON.stringify(run.exit)} ${run.stderr}`);
    return reminders().length > before;
  }, "a reminder without a window", 30000);
  assert.equal(windowProcess(run), undefined, "no window process before one is asked for");

  const second = await session.launch({ command: testProgram, waitForPage: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  const page = await session.page(run, (url) => url === "quillory://app/");
  await until(async () => (await page.evaluate("document.visibilityState")) === "visible", "the window shown");
  assert.equal((await page.invoke("get_settings")).value.is_active, true);
  run.child.kill("SIGTERM");
  await run.exited;
});

// Docks and compositors find a window's name and icon in the desktop entry its app_id names.
test("Wayland: the window's app_id is the name of the installed desktop entry", async () => {
  const applications = process.env.QUILLORY_PACKAGE_ROOT
    ? join(process.env.QUILLORY_PACKAGE_ROOT, "usr", "share", "applications")
    : join(dirname(program), "..", "generated", "linux");  // what the build installs there
  // The window program's requests to the compositor, as Wayland's client library logs them.
  const run = await session.launch({ env: { WAYLAND_DEBUG: "client" } });
  let appId;
  await until(() => (appId = run.stderr.match(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/)?.[1]), "the window's app_id");
  assert.equal(appId, "com.quillory.desktop");
  assert.ok(existsSync(join(applications, `${appId}.desktop`)), `${appId}.desktop in ${applications}`);
  run.child.kill("SIGTERM");
  await run.exited;
});
