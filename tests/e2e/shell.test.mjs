// The real program under a virtual display, driven through its web view's debugging port.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { Session, until, freePort } from "./lib/desktop.mjs";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");
let session;
let run;
const clickAbout = `document.querySelector('button[aria-label="About Quillory"]').click()`;

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  session = await Session.start();
  run = await session.launch();
});

after(async () => {
  await session?.stop();
});

test("a first start creates the data folder, the database and the reminder settings (60, off)", async () => {
  const folder = join(session.root, "data", "com.quillory.desktop");
  assert.ok(existsSync(join(folder, "quillory.db")));
  assert.deepEqual(await run.main.invoke("get_settings"), {
    ok: true,
    value: { id: 1, interval_minutes: 60, is_active: false },
  });
  // The page can answer before the window manager has mapped the window or the tray has
  // docked the icon: neither order is promised.
  await until(() => session.isViewable("Quillory"), "the main window shown");
  await until(() => session.trayIcons().length === 1, "one tray icon");
});

test("every command answers through the main page's bridge", async () => {
  const page = run.main;
  assert.deepEqual(await page.invoke("add_word", { word: "chat", meaning: "cat", topic: "French" }), { ok: true, value: null });
  const topics = await page.invoke("get_topics");
  assert.deepEqual(topics, { ok: true, value: [{ id: 1, topic: "French", is_active: false }] });
  assert.deepEqual(await page.invoke("toggle_topic", { topic: "French" }), { ok: true, value: true });
  const words = await page.invoke("get_words", { params: { topicId: 1, sortField: "word", sortDirection: "asc" } });
  assert.equal(words.value[0].word, "chat");
  // Key order survives the trip: the answer is the core's own JSON text.
  assert.deepEqual(Object.keys(words.value[0]), ["id", "word", "meaning", "topic", "times_shown", "last_shown", "created_at"]);
  assert.deepEqual(await page.invoke("update_word", { id: 1, word: "chat", meaning: "a cat" }), { ok: true, value: null });
  assert.deepEqual(await page.invoke("update_settings", { intervalMinutes: 30, isActive: false }), { ok: true, value: null });
  assert.deepEqual(await page.invoke("delete_word", { id: 1 }), { ok: true, value: null });
  assert.deepEqual(await page.invoke("delete_word", { id: "1" }), {
    ok: false,
    value: 'invalid args `id` for command `delete_word`: invalid type: string "1", expected i64',
  });
  // The account server cannot be reached here: no notice is pending, nobody signed in.
  assert.deepEqual(await page.invoke("get_pending_update"), { ok: true, value: null });
  assert.deepEqual(await page.invoke("get_user_data"), { ok: true, value: null });
  const login = await page.invoke("login", { email: "a@b.c", password: "pw" });
  assert.equal(login.ok, false, "no account server answers this test");
  assert.deepEqual(await page.invoke("logout"), { ok: true, value: null });
  assert.deepEqual(await page.invoke("Get_Topics"), { ok: false, value: "command Get_Topics not found" });
});

test("the About window: commands answer, it closes itself, but cannot create windows, open addresses or choose files or folders", async () => {
  await run.main.evaluate(clickAbout);
  const about = await session.page(run, (url) => url === "quillory://app/about.html");
  await until(() => session.isViewable("About Quillory"), "the About window");
  session.screenshot(join(screenshots, "main.png"), "Quillory");
  session.screenshot(join(screenshots, "about.png"), "About Quillory");

  assert.deepEqual(await about.invoke("get_settings"), { ok: true, value: { id: 1, interval_minutes: 30, is_active: false } });
  const created = await about.shell("createWindow", "x", { url: "/", title: "x", width: 100, height: 100 });
  assert.deepEqual(created, { ok: false, value: "create_window not allowed for the window about" });
  assert.deepEqual(await about.shell("openUrl", "https://example.com/"), {
    ok: false,
    value: "open_url not allowed for the window about",
  });
  assert.deepEqual(await about.shell("quitApp"), { ok: false, value: "quit_app not allowed for the window about" });
  // Nor open the system's file or folder dialog, which the deck import and keeping in step ask
  // for as commands.
  for (const dialog of ["choose_deck_file", "choose_sync_folder"]) {
    assert.deepEqual(await about.invoke(dialog), { ok: false, value: `${dialog} not allowed for the window about` });
  }
  // A second request from the main page only focuses the open window.
  assert.deepEqual(await run.main.shell("windowExists", "about"), { ok: true, value: true });
  await run.main.evaluate(clickAbout);

  // Bad requests are refused with a text and open nothing.
  assert.deepEqual(await run.main.shell("createWindow", "", { url: "/about.html", title: "x", width: 100, height: 100 }), {
    ok: false,
    value: "a window needs a label",
  });
  const foreign = await run.main.shell("createWindow", "elsewhere", { url: "https://example.com/", title: "x", width: 100, height: 100 });
  assert.equal(foreign.ok, false);
  assert.match(foreign.value, /is no such page/);

  // The main page may not close itself, nor open anything but the four kinds of address.
  assert.deepEqual(await run.main.shell("closeCurrentWindow"), {
    ok: false,
    value: "close_window not allowed for the window main",
  });
  const file = await run.main.shell("openUrl", "file:///etc/passwd");
  assert.equal(file.ok, false);
  assert.match(file.value, /only mailto:, tel:, http: and https: addresses/);

  // The window goes with its page, so the page does not wait for the answer.
  about.evaluate("window.__QUILLORY__.shell.closeCurrentWindow(); true").catch(() => undefined);
  await until(() => !session.windowId("About Quillory"), "the About window to go");
  assert.equal(session.windows().filter((l) => l.includes('"About Quillory"')).length, 0);
  assert.ok(session.isViewable("Quillory"), "the main window stays");
});

test("in the program's own engine the pages route, highlight and suppress the context menu", async () => {
  const page = run.main;
  const highlighted = () => page.evaluate(`[...document.querySelectorAll("nav a[aria-current=page]")].map((a) => a.textContent.trim())`);
  assert.deepEqual(await highlighted(), ["Words"]);
  await page.evaluate(`[...document.querySelectorAll("nav a")].find((a) => a.textContent.includes("Settings")).click()`);
  await until(async () => (await page.evaluate("location.pathname")) === "/settings", "the Settings route");
  await until(async () => JSON.stringify(await highlighted()) === '["Settings"]', "Settings highlighted");
  await until(() => page.evaluate(`document.body.textContent.includes("Receive Quillory pings")`), "the settings form");
  const cancelled = await page.evaluate(`(() => {
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  })()`);
  assert.equal(cancelled, true);
  await page.evaluate(`[...document.querySelectorAll("nav a")].find((a) => a.textContent.includes("Words")).click()`);
  await until(async () => (await page.evaluate("location.pathname")) === "/", "back on Words");
});

test("the views refuse to navigate to another origin", async () => {
  let requests = 0;
  const server = createServer((_, response) => {
    requests += 1;
    response.end("<script>window.foreign = true</script>");
  });
  const port = await freePort();
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  try {
    // Answered once the navigation has been decided: refused, it failed without a request.
    const navigated = await run.main.send("Page.navigate", { url: `http://127.0.0.1:${port}/` });
    assert.ok(navigated.errorText, JSON.stringify(navigated));
    assert.equal(await run.main.evaluate("location.href"), "quillory://app/");
    assert.equal(requests, 0);
    assert.deepEqual(await run.main.invoke("get_settings").then((a) => a.ok), true);
  } finally {
    server.close();
  }
});

test("closing the main window hides it; the tray and a second launch bring it back", async () => {
  await run.main.evaluate("document.querySelector('input[name=word]').value = 'half-typed'");
  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the main window to hide");
  assert.equal(run.exit, null, "the program lives on");

  const [icon] = session.trayIcons();
  session.click(icon.x + icon.w / 2, icon.y + icon.h / 2, 1);
  await until(() => session.isViewable("Quillory"), "a left click to show the window");
  // The page was kept, not reloaded.
  assert.equal(await run.main.evaluate("document.querySelector('input[name=word]').value"), "half-typed");

  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "the main window to hide again");
  const second = await session.launch({ waitForPage: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await until(() => session.isViewable("Quillory"), "the second launch to show the window");
  assert.equal(session.trayIcons().length, 1, "still one tray icon");
});

test("a right click opens the tray menu and Quit ends the program with status 0", async () => {
  const choose = await session.trayMenu();
  choose("Quit");
  assert.deepEqual(await run.exited, { code: 0, signal: null });
});

// A start that cannot go on says so in a dialog; the program ends once it is closed.
async function endedAfterItsDialog(run) {
  const title = "Quillory cannot start";
  await until(() => run.exit || session.isViewable(title), "the start-up failure's dialog");
  if (!run.exit) session.closeWindow(title);
  return run.exited;
}

test("an unusable database or data folder ends the start with a text and a non-zero status", async () => {
  const corrupt = join(session.root, "corrupt");
  mkdirSync(join(corrupt, "com.quillory.desktop"), { recursive: true });
  writeFileSync(join(corrupt, "com.quillory.desktop", "quillory.db"), "x".repeat(4096));
  const broken = await session.launch({ dataHome: corrupt, waitForPage: false });
  const ended = await endedAfterItsDialog(broken);
  assert.notEqual(ended.code, 0);
  assert.match(broken.stderr, /start-up failed: setup: open the word store .*: file is not a database/);

  const blocker = join(session.root, "a-file");
  writeFileSync(blocker, "");
  const blocked = await session.launch({ dataHome: join(blocker, "data"), waitForPage: false });
  assert.notEqual((await endedAfterItsDialog(blocked)).code, 0);
  assert.match(blocked.stderr, /start-up failed: setup: resolve the data folder: cannot create the data folder .*a-file\/data\/com.quillory.desktop: Not a directory/);
});
