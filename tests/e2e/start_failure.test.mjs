// A start that cannot go on, as a learner who started the program from the menu meets it: a
// dialog on the screen with the reason and what to do, the line on standard error, status 1.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, writeSync } from "node:fs";
import { join } from "node:path";
import { Session, until } from "./lib/desktop.mjs";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");
const title = "Quillory cannot start";
let session;

before(async () => {
  session = await Session.start();
  mkdirSync(screenshots, { recursive: true });
});

after(async () => {
  await session?.stop();
});

/** Starts the program on `dataHome`; answers what it wrote on standard error once its dialog is closed. */
async function dialogOf(dataHome, shot) {
  const run = await session.launch({ dataHome, waitForPage: false });
  await until(() => run.exit || session.isViewable(title), "the start-up failure's dialog");
  assert.equal(run.exit, null, `the program ended without its dialog: ${run.stderr}`);
  session.screenshot(join(screenshots, shot), title);
  session.closeWindow(title);
  assert.deepEqual(await run.exited, { code: 1, signal: null });
  return run.stderr;
}

test("a folder in the word book's place is said in a dialog", async () => {
  const dataHome = join(session.root, "folder-data");
  const book = join(dataHome, "com.quillory.desktop", "quillory.db");
  mkdirSync(book, { recursive: true });
  const said = await dialogOf(dataHome, "start-failure-folder.png");
  assert.match(said, new RegExp(`start-up failed: setup: .*the word book ${book} is a folder, not a file\\. Move or rename that folder`));
});

test("where no window can be shown, a notification says it", async () => {
  const dataHome = join(session.root, "headless-data");
  const book = join(dataHome, "com.quillory.desktop", "quillory.db");
  mkdirSync(book, { recursive: true });
  const run = await session.launch({ dataHome, waitForPage: false, env: { QT_QPA_PLATFORM: "offscreen" } });
  assert.deepEqual(await run.exited, { code: 1, signal: null });
  const told = await until(() => session.notifications.find((n) => n.summary === title), "the start-up failure's notification");
  assert.match(told.body, new RegExp(`^Quillory cannot open its word book\. The word book ${book} is a folder, not a file\.`));
  assert.match(run.stderr, /start-up failed: setup: /);
});

test("a full disk with no word book yet is said in a dialog", async (t) => {
  const dataHome = join(session.root, "full-data");
  const folder = join(dataHome, "com.quillory.desktop");
  mkdirSync(folder, { recursive: true });
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", folder], { stdio: "pipe" });
  } catch (error) {
    t.skip(`cannot mount a small file system here (${String(error.stderr ?? error).trim()}): this case needs root`);
    return;
  }
  try {
    // Every byte taken, as a disk filled by something else.
    const filler = openSync(join(folder, "filler"), "w");
    const block = Buffer.alloc(4096, 120);
    for (let size = block.length; size > 0; ) {
      try {
        writeSync(filler, block, 0, size);
      } catch {
        size = size > 1 ? Math.floor(size / 2) : 0;
      }
    }
    closeSync(filler);
    const said = await dialogOf(dataHome, "start-failure-full.png");
    assert.match(said, new RegExp(`the word book ${join(folder, "quillory.db")} cannot be made: the disk that holds ${folder} is full\\. Free some space`));
  } finally {
    execFileSync("umount", ["-l", folder]);
  }
});
