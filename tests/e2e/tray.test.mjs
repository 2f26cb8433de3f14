// Desktops that show no tray icons, or whose tray comes after the program: the program runs
// all the same, its window the way back, and the icon docks once a tray is there.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { GiveUp, Session, alive, processTree, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");
let session;

after(async () => {
  await session?.stop();
});

const notice = /This desktop shows no tray icons/;
const reminders = () => session.notifications.filter((n) => n.summary === "soleil");
const bodyHas = (page, text) => page.evaluate(`document.body.textContent.includes(${JSON.stringify(text)})`);

// `predicate` while the program runs: one that ended gives up the wait at once.
const whileRunning = (run, predicate) => () => {
  if (run.exit) throw new GiveUp(`the program ended: ${JSON.stringify(run.exit)} ${run.stderr}`);
  return predicate();
};

// Once a reminder has come, the start-up is behind the program: a tray started now is late.
async function remindersCome(run, what) {
  const before = reminders().length;
  await until(whileRunning(run, () => reminders().length > before), what, 30000);
}

test("no tray at all: the window shows with the notice, hides on close, comes back from a second launch; Quit Quillory ends it", async () => {
  session = await Session.start({ tray: "none" });
  await session.startAccountServer();  // the test build, for its short minute, needs one
  const run = await session.launch({ command: testProgram, minuteMs: 700 });
  await until(() => session.isViewable("Quillory"), "the main window shown");
  const page = run.main;
  await until(() => bodyHas(page, "This desktop shows no tray icons"), "the tray notice");
  assert.deepEqual(await page.invoke("get_tray_notice"), { ok: true, value: true });
  await page.invoke("add_word", { word: "soleil", meaning: "sun", topic: "Ciel" });
  await page.invoke("toggle_topic", { topic: "Ciel" });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });

  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the window hidden");
  await remindersCome(run, "a reminder with the window hidden");
  assert.equal(run.exit, null, "the program still runs");

  const second = await session.launch({ command: testProgram, waitForPage: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await until(() => session.isViewable("Quillory"), "the window after a second launch");

  // Dismissed, the notice stays away for the rest of the run.
  const ui = new Ui(page);
  await ui.click("button", "Dismiss tray notice");
  await until(async () => !(await bodyHas(page, "This desktop shows no tray icons")), "the notice gone");
  assert.deepEqual(await page.invoke("get_tray_notice"), { ok: true, value: false });

  const tree = processTree(run.child.pid).map((p) => p.pid);
  await ui.click("a", "Settings");
  // The page goes with the program, maybe before the click's own answer.
  ui.click("button", "Quit Quillory").catch(() => undefined);
  await until(() => run.exit, "the program to end");
  assert.deepEqual(run.exit, { code: 0, signal: null });
  await until(() => tree.every((pid) => !alive(pid)), "every process of the program gone");
});

test("a tray started after a --background start: the icon docks there, reminders go on and its menu works", async () => {
  // The same desktop and word book as above: reminders are on.
  const run = await session.launch({ command: testProgram, minuteMs: 700, args: ["--background"], waitForPage: false });
  await remindersCome(run, "a reminder before any tray");
  assert.equal(session.trayIcons().length, 0);
  await session.startTrayer();
  await until(() => session.trayIcons().length === 1, "the icon docked in the late tray");
  await remindersCome(run, "a reminder with the icon docked");

  // No notice for a desktop that has a tray now.
  const choose = await session.trayMenu();
  choose("Open");
  const page = await session.page(run, (url) => url === "quillory://app/");
  assert.deepEqual(await page.invoke("get_tray_notice"), { ok: true, value: false });
  // Asked after the page's own question was, and drawn since: a notice would be on screen.
  await new Ui(page).drawn();
  assert.equal(notice.test(await page.evaluate("document.body.textContent")), false);
  (await session.trayMenu())("Quit");
  await until(() => run.exit, "the program to end");
  assert.deepEqual(run.exit, { code: 0, signal: null });
});

// Xfce's status tray hosts StatusNotifierItems and XEmbed icons. Started before the program, the
// icon registers as an item at once; started after it on a display of its own, it is a host of
// items alone, as a Wayland panel is, and the icon has waited for it.
for (const [when, panelFirst] of [["before", true], ["after", false]]) {
  test(`Xfce's status tray started ${when} the program: the icon is a StatusNotifierItem there and its menu opens and quits`, async () => {
    await session?.stop();
    session = await Session.start({ tray: "none" });
    await session.startAccountServer();
    if (panelFirst) await session.startXfcePanel();
    const run = await session.launch({ command: testProgram, args: ["--background"], waitForPage: false });
    if (!panelFirst) {
      // The update check is the start-up's last step.
      await until(whileRunning(run, () => session.accountRequests().some((r) => r.path.endsWith("/app-configs"))),
        "the start-up done");
      await session.startXfcePanel({ ownDisplay: true });
    }
    await until(whileRunning(run, () => session.statusItems().length === 1), "the program's item registered with the status tray");
    // The item, not an XEmbed icon of ours docked in the panel.
    assert.equal(session.trayIcons().length, 0);

    const choose = await session.statusTrayMenu();
    choose("Open");
    await until(() => session.isViewable("Quillory"), "the window opened from the status tray's menu");
    await session.page(run, (url) => url === "quillory://app/");
    mkdirSync(screenshots, { recursive: true });
    session.screenshot(join(screenshots, `xfce-status-tray-${when}.png`), undefined, session.panelDisplay);
    (await session.statusTrayMenu())("Quit");
    await until(() => run.exit, "the program to end");
    assert.deepEqual(run.exit, { code: 0, signal: null });
  });
}
