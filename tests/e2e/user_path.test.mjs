// A user's whole path through the real program's pages, in its own engine: words into a new
// topic, the word book, the reminder settings (and the notification they bring), and signing
// in and out against the HTTPS test account server. Screenshots of every page on the way.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { Session, settles, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const screenshots = process.env.QUILLORY_SCREENSHOTS ?? join(process.cwd(), "screenshots");
const topic = "Everyday French expressions for travelling abroad in the summer holidays";
const ada = { id: 7, email: "ada@example.com", role: "user", isEmailVerified: true };
const ok = (data) => ({ status: 200, body: JSON.stringify({ success: true, data }) });
const accountServer = (latestVersion = "0.4.3") => ({
  "/app-configs": ok({ latestVersion, showNotification: true }),
  "/users/sign-in": { status: 401, body: JSON.stringify({ message: "Wrong password" }) },
  "/users/me": { by_auth: { "Bearer e2e-access": ok({ userData: ada }) } },
});

let session;
let run;
let ui;
// Once dialogs and toasts have finished coming in.
const shot = async (name) => {
  await ui.drawn();
  session.screenshot(join(screenshots, `${name}.png`), "Quillory");
};

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  session = await Session.start();
  await session.startAccountServer();
  session.answer(accountServer());
  run = await session.launch({ command: testProgram, minuteMs: 500 });
  ui = new Ui(run.main);
  await ui.recordCalls();
});

after(async () => {
  await session?.stop();
});

test("words typed into the form make a new topic, which the user switches on", async () => {
  await ui.seeText("No topics yet. Add a word to create your first topic.");
  for (const [word, meaning] of [["  hello ", " bonjour "], ["cat", "chat"], ["thank you", "merci"]]) {
    await ui.fill("Word", word);
    await ui.fill("Meaning", meaning);
    await ui.fill("Topic", `  ${topic} `);
    await ui.click("button", "Add Word");
    await until(async () => (await ui.value("Word")) === "", "the form to empty");
    if (word === "  hello ") {
      // A first topic, and none is on: the page asks whether to switch it on; the user waits.
      await ui.seeText(`Switch on ${topic}?`);
      await ui.click("button", "Not Now");
      await until(async () => !(await ui.js(`!!__e2e.find("button", "Not Now")`)), "the question answered");
    }
  }
  assert.deepEqual(await ui.calls("add_word"), [
    { word: "hello", meaning: "bonjour", topic },
    { word: "cat", meaning: "chat", topic },
    { word: "thank you", meaning: "merci", topic },
  ]);
  // Blank text goes nowhere: the page trims it to nothing and sends no call.
  await ui.fill("Word", "   ");
  await ui.fill("Meaning", "x");
  await ui.click("button", "Add Word");
  await ui.seeText(topic);

  // More topics and words than fit, as a long-used word book has.
  for (const name of ["German", "Spanish verbs that change their stem in the present tense", "Japanese"]) {
    await run.main.invoke("add_word", { word: `${name} word`, meaning: "meaning", topic: name });
  }
  for (let i = 1; i <= 40; i += 1) {
    await run.main.invoke("add_word", { word: `mot ${String(i).padStart(2, "0")}`, meaning: `word number ${i} of the list`, topic });
  }
  // Those went through the page's bridge after the blank word was handled: the first word sent
  // after the form's three is the first of them.
  assert.deepEqual((await ui.calls("add_word")).slice(3, 4), [{ word: "German word", meaning: "meaning", topic: "German" }]);
  await ui.reload();
  await ui.seeText("Japanese");
  await ui.click("input[type=checkbox]", `Reminders from ${topic}`);
  await until(async () => (await run.main.invoke("get_topics")).value.find((t) => t.topic === topic).is_active, "the topic on");
  await shot("topics");
});

test("the word book: search, sort, edit and delete", async () => {
  await ui.click("a", topic);
  await until(async () => (await ui.path()).startsWith("/wordbook/"), "the word book");
  await until(async () => (await ui.js(`document.querySelector("h1").textContent`)) === topic, "the topic as heading");
  await until(async () => (await ui.allRows()).length === 43, "every word");
  assert.deepEqual((await ui.rows()).slice(0, 2), [["cat", "chat"], ["hello", "bonjour"]]);
  await ui.hover("td", "hello");
  await shot("wordbook");

  // Typed quickly, the search goes out once, after the box has been still.
  // The table asks for its words a part at a time; each query starts with the first part.
  const queries = async () => (await ui.calls("get_words_page")).filter((c) => c.offset === 0);
  const before = (await queries()).length;
  await ui.fill("Search words...", "");
  // Sent back to back, not one after another's answer: a busy machine must not make pauses
  // long enough to count as the box being still.
  await Promise.all([..."ello"].map((letter) => run.main.send("Input.insertText", { text: letter })));
  await until(async () => JSON.stringify(await ui.rows()) === JSON.stringify([["hello", "bonjour"]]), "the search's answer");
  const searches = (await queries()).slice(before);
  assert.deepEqual(searches.map((c) => c.params.search), ["ello"]);
  await ui.fill("Search words...", "zzz");
  await ui.seeText("No words match your search.");
  await ui.fill("Search words...", "   ");
  await until(async () => (await ui.allRows()).length === 43, "every word again");
  assert.equal((await queries()).at(-1).params.search, null);

  await ui.click("button", "Meaning");
  await until(async () => (await ui.rows())[0][1] === "bonjour", "sorted by meaning");
  await ui.click("button", "Meaning");
  await until(async () => (await ui.rows())[0][1] === "word number 9 of the list", "meaning descending");
  await ui.click("button", "Word");
  await until(async () => (await ui.rows())[0][0] === "cat", "word ascending");

  await ui.click("tr:nth-child(1) button", "Edit word");
  await until(async () => (await ui.value("Meaning")) === "chat", "the dialog filled");
  await ui.fill("Word", " kitten ");
  await ui.fill("Meaning", "  chaton  ");
  await shot("wordbook-edit");
  await ui.click("button", "Save");
  await until(async () => JSON.stringify((await ui.rows()).slice(0, 2)) === '[["hello","bonjour"],["kitten","chaton"]]', "the edited row");
  assert.deepEqual((await ui.calls("update_word")).at(-1), { id: 2, word: "kitten", meaning: "chaton" });

  await ui.click("tr:nth-child(1) button", "Delete word");
  await ui.seeText(`Delete "hello"? This can't be undone.`);
  await shot("wordbook-delete");
  await ui.click("button", "Delete");
  await until(async () => (await ui.rows())[0][0] === "kitten", "hello gone");
  const words = (await run.main.invoke("get_words", { params: { topicId: 1, sortField: "word", sortDirection: "asc" } })).value;
  assert.equal(words.length, 42);
  assert.deepEqual(words.slice(0, 2).map((w) => [w.id, w.word, w.meaning]), [[2, "kitten", "chaton"], [7, "mot 01", "word number 1 of the list"]]);
  await ui.click("a", "Back to Words page");
  await until(async () => (await ui.path()) === "/", "the topic list");
});

test("settings: out-of-range intervals are refused; 1 minute with reminders on is saved and a word arrives", async () => {
  await ui.click("nav a", "Settings");
  await ui.seeText("Receive Quillory pings");
  await ui.seeText("v0.4.3");
  await settles(() => ui.value("Notification Interval (minutes)"), "60", "the stored interval");
  for (const refused of ["0", "1441", "2.5"]) {
    await ui.fill("Notification Interval (minutes)", refused);
    await ui.click("button", "Save Settings");
  }
  await ui.enter();

  await ui.fill("Notification Interval (minutes)", "1");
  await ui.click("label", "Receive Quillory pings");
  await ui.click("button", "Save Settings");
  await ui.seeText("Saved!");
  // The first save sent is this one: the refused intervals sent nothing.
  assert.deepEqual(await ui.calls("update_settings"), [{ intervalMinutes: 1, isActive: true }]);
  await shot("settings-saved");
  assert.deepEqual((await run.main.invoke("get_settings")).value, { id: 1, interval_minutes: 1, is_active: true });
  await ui.gone("Saved!");

  // The scheduler takes the new settings at once; a word of the active topic comes up.
  const shown = await until(() => session.notifications.find((n) => n.body.endsWith(`[${topic}]`)), "a word notification");
  // From the program by its name, with its installed icon and desktop entry.
  assert.deepEqual([shown.app_name, shown.app_icon, shown.hints["desktop-entry"]], ["Quillory", "com.quillory.desktop", "com.quillory.desktop"]);
  // Any word of the topic may be drawn.
  const words = (await run.main.invoke("get_words", { params: { topicId: 1, sortField: "word", sortDirection: "asc" } })).value;
  assert.ok(words.some((w) => w.word === shown.summary && shown.body === `${w.meaning}\n[${topic}]`), shown.summary);
  assert.ok(session.notifications.every((n) => n.body.endsWith(`[${topic}]`)), "only words of the active topic");
});

test("sign-in: a wrong password keeps the form; the right one signs in and Settings shows the e-mail", async () => {
  await ui.seeText("You are not signed in.");
  await shot("settings-signed-out");
  await ui.click("button", "Log In");
  await until(async () => (await ui.path()) === "/login", "the sign-in page");
  await ui.fill("Email", "  ada@example.com ");
  await ui.fill("Password", " wrong ");
  await ui.click("button", "Log In");
  await ui.seeText("SERVER_ERROR_401: Wrong password");
  await shot("login-refused");
  assert.equal(await ui.path(), "/login");
  assert.equal(await ui.value("Password"), " wrong ");

  session.answer({ ...accountServer(), "/users/sign-in": ok({ accessToken: "e2e-access", refreshToken: "e2e-refresh" }) });
  await ui.fill("Password", " right horse ");
  await ui.enter();
  await ui.seeText("Signed in");
  await until(async () => (await ui.path()) === "/", "the topic list after signing in");
  const signIns = session.accountRequests().filter((r) => r.path === "/api/v1/users/sign-in").map((r) => JSON.parse(r.body));
  assert.deepEqual(signIns, [
    { email: "ada@example.com", password: " wrong " },
    { email: "ada@example.com", password: " right horse " },
  ]);
  await ui.click("nav a", "Settings");
  await ui.seeText("ada@example.com");
  await shot("settings-signed-in");
  assert.ok(!run.stderr.includes("right horse") && !run.stderr.includes("e2e-access"), "no secret on standard error");
  // Each request went through a fetch helper of its own: the program that stays in the tray
  // has never loaded an HTTP or TLS library.
  const loaded = readFileSync(`/proc/${run.child.pid}/maps`, "utf8");
  assert.doesNotMatch(loaded, /libcurl|libssl|libcrypto\.so|libgnutls/, "the resident program holds no TLS stack");
});

test("a restart signs in from the stored tokens and shows a newer version; Log Out signs out", async () => {
  run.child.kill("SIGTERM");
  await run.exited;
  session.answer(accountServer("0.5.0"));
  run = await session.launch({ command: testProgram });
  ui = new Ui(run.main);
  await ui.seeText("Update Available!");
  await ui.click("nav a", "Settings");
  // The restore pass announces the user to the page that is already open.
  await ui.seeText("ada@example.com");
  await shot("settings-update-notice");
  await ui.click("button", "Log Out");
  await ui.seeText("Signed out");
  await ui.seeText("You are not signed in.");
  assert.deepEqual(await run.main.invoke("get_user_data"), { ok: true, value: null });
  await ui.click("button", "Log In");
  await ui.seeText("Don't have an account?");
  await shot("login");
});
