// Closing the window with a change in Settings not yet saved: the page asks first, and the
// window hides only once the learner has answered; staying keeps it open with the change.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Session, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;
let run;
let ui;

before(async () => {
  session = await Session.start();
  run = await session.launch();
  ui = new Ui(run.main);
});

after(async () => {
  await session?.stop();
});

const interval = "Notification Interval (minutes)";
// A closed dialog stays in the page, hidden: only one on screen counts.
const asked = () => ui.js(`[...document.querySelectorAll('[role="dialog"]')].some((d) => __e2e.shown(d) && d.textContent.includes("Save your changes?"))`);

test("a window closed with a change not yet saved asks first; Discard hides it with the change gone", async () => {
  await ui.click("a", "Settings");
  await until(async () => (await ui.value(interval)) === "60", "the stored interval");
  await ui.fill(interval, "15");
  await until(async () => (await ui.value(interval)) === "15", "the change typed");

  // Staying: the question goes and the window with it stays, the change kept.
  session.closeWindow("Quillory");
  await until(asked, "the question on closing");
  await ui.click("[data-dialog-close]", "Close");
  await until(async () => !(await asked()), "the question dismissed");
  assert.equal(session.isViewable("Quillory"), true, "the window stays");
  assert.equal(await ui.value(interval), "15");

  session.closeWindow("Quillory");
  await until(asked, "the question on closing again");
  assert.equal(session.isViewable("Quillory"), true, "the window waits for the answer");
  await ui.click("button", "Discard");
  await until(() => !session.isViewable("Quillory"), "the window hidden once answered");
  assert.equal(await ui.value(interval), "60");
  assert.deepEqual((await run.main.invoke("get_settings")).value, { id: 1, interval_minutes: 60, is_active: false });
});
