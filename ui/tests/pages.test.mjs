// The built pages in Debian's Chromium with a fake bridge: navigation, events, the update
// notice, the About button, the context menu and the topic list.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { drawn, emitWhenHeard, eventually, hasValue, usePages } from "./harness.mjs";

const pages = usePages();
let page;
let origin;
beforeEach(() => {
  page = pages.page;
  origin = pages.origin;
});

const highlighted = () => page.$$eval("nav a[aria-current=page]", (links) => links.map((a) => a.textContent.trim()));

test("navigation highlights Words on / only and Settings on /settings and below", async () => {
  await page.goto(`${origin}/`);
  await page.getByRole("link", { name: "Words", exact: true }).waitFor();
  assert.deepEqual(await highlighted(), ["Words"]);
  await page.getByRole("link", { name: "Settings" }).click();
  await page.waitForURL(`${origin}/settings`);
  await eventually(highlighted, ["Settings"]);
  for (const path of ["/wordbook/3", "/login"]) {
    await page.goto(`${origin}${path}`);
    await page.getByRole("link", { name: "Words", exact: true }).waitFor();
    assert.deepEqual(await highlighted(), [], path);
  }
  // A path of no route renders nothing, not even the navigation bar.
  await page.goto(`${origin}/nowhere`);
  // Asked for from beside the routes once they are in the page: by then a bar would be there.
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "get_pending_update"));
  await drawn(page);
  assert.equal(await page.locator("nav").count(), 0);
});

test("auth-state-changed asks for the user again", async () => {
  await page.goto(`${origin}/settings`);
  await page.getByRole("button", { name: "Log In" }).waitFor();
  await page.evaluate(() => {
    window.__answers.get_user_data = { id: "7", email: "ada@example.com", role: "user", isEmailVerified: true };
    window.__emit("auth-state-changed");
  });
  await page.getByText("ada@example.com").waitFor();
  const asked = await page.evaluate(() => window.__calls.filter((c) => c.name === "get_user_data").length);
  assert.ok(asked >= 2);
});

test("the update notice appears once for the pending notice and the event, and stays", async () => {
  await page.addInitScript(() => {
    window.__answers.get_pending_update = { latestVersion: "0.5.0", showNotification: true };
  });
  await page.goto(`${origin}/`);
  await page.getByText("Update Available!").waitFor();
  // The event is handled as it is emitted; a second notice would be drawn by the next frame.
  await emitWhenHeard(page, "update-available", { latestVersion: "0.5.0", showNotification: true });
  await drawn(page);
  assert.equal(await page.getByText("Update Available!").count(), 1);
  // It stays: no countdown runs on it, as one does on a toast that closes itself.
  const notice = page.locator(".Toastify__toast", { hasText: "Update Available!" });
  await eventually(() => notice.locator(".Toastify__progress-bar--controlled").count(), 1);
  await notice.locator(".Toastify__progress-bar--animated").waitFor({ state: "detached" });
  await page.getByRole("button", { name: "See what's new" }).click();
  await page.getByText("Update Available!").waitFor({ state: "detached" });
  const opened = await page.evaluate(() => window.__shellCalls.filter((c) => c.operation === "open_url").map((c) => c.args.url));
  assert.equal(opened.length, 1);
});

test("the About button opens the About window, or focuses it when open", async () => {
  await page.goto(`${origin}/`);
  const about = page.getByRole("button", { name: "About Quillory" });
  assert.equal(await about.getAttribute("title"), "About Quillory");
  await about.click();
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.operation === "create_window"));
  const created = await page.evaluate(() => window.__shellCalls.find((c) => c.operation === "create_window").args);
  assert.deepEqual(created, { label: "about", url: "/about.html", title: "About Quillory", width: 360, height: 260, resizable: false, center: true });
  await page.evaluate(() => (window.__shellAnswers.window_exists = true));
  await about.click();
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.operation === "focus_window"));
  assert.equal(await page.evaluate(() => window.__shellCalls.filter((c) => c.operation === "create_window").length), 1);
});

test("the tray notice: shown when the program asks for it, once dismissed or when a tray comes it goes", async () => {
  await page.addInitScript(() => {
    window.__answers.get_tray_notice = true;
  });
  await page.goto(`${origin}/`);
  const notice = page.getByText(/This desktop shows no tray icons/);
  await notice.waitFor();
  // Still there on another page of the main window.
  await page.getByRole("link", { name: "Settings" }).click();
  await page.getByRole("button", { name: "Quit Quillory" }).waitFor();
  assert.equal(await notice.count(), 1);
  await page.getByRole("button", { name: "Dismiss tray notice" }).click();
  await notice.waitFor({ state: "detached" });
  await eventually(() => page.evaluate(() => window.__calls.filter((c) => c.name === "dismiss_tray_notice").length), 1);

  // A tray that turns up after all takes the notice away without a click.
  await page.goto(`${origin}/`);
  await notice.waitFor();
  await page.evaluate(() => {
    window.__answers.get_tray_notice = false;
    window.__emit("tray-notice-changed");
  });
  await notice.waitFor({ state: "detached" });
});

test("the notification notice: there while no notification service runs, gone when one appears", async () => {
  await page.addInitScript(() => {
    window.__answers.get_notification_notice = true;
  });
  await page.goto(`${origin}/`);
  const notice = page.getByText("No notification service is running: reminders cannot be shown");
  await notice.waitFor();
  await page.evaluate(() => {
    window.__answers.get_notification_notice = false;
    window.__emit("notification-notice-changed");
  });
  await notice.waitFor({ state: "detached" });
});

test("Quit Quillory in the settings asks the program to end, and says so when it cannot", async () => {
  await page.goto(`${origin}/settings`);
  await page.getByRole("button", { name: "Quit Quillory" }).waitFor();
  // Asked for and answered no, and drawn since: the notice would be on screen by now.
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "get_tray_notice"));
  await drawn(page);
  assert.equal(await page.getByText(/This desktop shows no tray icons/).count(), 0);
  await page.getByRole("button", { name: "Quit Quillory" }).click();
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.operation === "quit_app"));
  await page.evaluate(() => {
    window.__shellAnswers.quit_app = () => Promise.reject("the program is not running");
  });
  await page.getByRole("button", { name: "Quit Quillory" }).click();
  await page.getByText("Failed to quit Quillory").waitFor();
});

test("a right-click shows no menu, in the main page and the About page", async () => {
  for (const path of ["/", "/about.html"]) {
    await page.goto(`${origin}${path}`);
    await page.locator("#root > *").first().waitFor();
    const cancelled = await page.evaluate(() => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(cancelled, true, path);
  }
  await page.goto(`${origin}/about.html`);
  await page.getByText("0.4.3", { exact: true }).waitFor();
});

const calls = pages.calls;

test("the topic list: empty text, trimmed words with the general topic, and a new card at once", async () => {
  await page.goto(`${origin}/`);
  await page.getByText("No topics yet. Add a word to create your first topic.").waitFor();
  await page.evaluate(() => {
    window.__answers.add_word = (args) => {
      window.__answers.get_topics = [{ id: 4, topic: args.topic, is_active: false }];
      return null;
    };
  });
  await page.getByLabel("Word", { exact: true }).fill("  hello ");
  await page.getByLabel("Meaning").fill(" bonjour  ");
  await page.getByLabel("Topic").fill("   ");
  await page.getByRole("button", { name: "Add Word" }).click();
  await page.getByRole("link", { name: "general" }).waitFor();
  assert.deepEqual(await calls("add_word"), [{ word: "hello", meaning: "bonjour", topic: "general" }]);
  await hasValue(page.getByLabel("Word", { exact: true }), "");
  await hasValue(page.getByLabel("Meaning"), "");
  await hasValue(page.getByLabel("Topic"), "   ");
  assert.equal(await page.getByRole("link", { name: "general" }).getAttribute("href"), "/wordbook/4");
  await eventually(() => page.getByRole("switch", { name: "Reminders from general" }).isChecked(), false);
});

test("the topic list sends nothing for empty or blank words", async () => {
  await page.goto(`${origin}/`);
  await page.getByRole("button", { name: "Add Word" }).click();  // the form's own validation stops this
  await page.getByLabel("Word", { exact: true }).fill("   ");
  await page.getByLabel("Meaning").fill("x");
  await page.getByRole("button", { name: "Add Word" }).click();
  // The page asks for the user again after the clicks were handled: once that is answered and
  // drawn, a word they sent would have been sent, and a field they emptied emptied.
  await emitWhenHeard(page, "auth-state-changed");
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "get_user_data").length === 2);
  await drawn(page);
  assert.deepEqual(await calls("add_word"), []);
  assert.equal(await page.getByLabel("Word", { exact: true }).inputValue(), "   ");
});

test("the topic list refuses a word, meaning or topic over 64 KiB as the core would, before sending it", async () => {
  await page.goto(`${origin}/`);
  await page.getByLabel("Word", { exact: true }).fill("hello");
  await page.getByLabel("Meaning").fill("é".repeat(32769));
  await page.getByRole("button", { name: "Add Word" }).click();
  await page.getByText("The meaning is too long: at most 65,536 bytes").waitFor();
  assert.deepEqual(await calls("add_word"), []);
  assert.equal(await page.getByLabel("Word", { exact: true }).inputValue(), "hello");
});

test("a topic's switch flips only its card, and stays put when switching fails", async () => {
  await page.addInitScript(() => {
    window.__answers.get_topics = [
      { id: 1, topic: "French", is_active: false },
      { id: 2, topic: "German", is_active: true },
    ];
  });
  await page.goto(`${origin}/`);
  const french = page.getByRole("switch", { name: "Reminders from French" });
  const german = page.getByRole("switch", { name: "Reminders from German" });
  // The knob is drawn by the switch's own inset shadows; the kit's depth must not replace them.
  const shadow = await french.evaluate((toggle) => getComputedStyle(toggle).boxShadow);
  assert.equal(shadow.match(/inset/g)?.length, 2, shadow);
  await french.click();
  await page.waitForFunction(() => document.querySelector('[aria-label="Reminders from French"]').checked);
  assert.equal(await german.isChecked(), true);
  await page.evaluate(() => (window.__answers.toggle_topic = () => Promise.reject("poisoned lock: another task failed inside")));
  const failed = page.waitForEvent("console", { predicate: (message) => message.text().startsWith("Failed to toggle topic:") });
  await german.click();
  await failed;
  await eventually(() => german.isChecked(), true);
  assert.deepEqual(await calls("toggle_topic"), [{ topic: "French" }, { topic: "German" }]);
  // The failure handled and a frame drawn since: a toast it made would be on screen.
  await drawn(page);
  assert.equal(await page.locator(".Toastify__toast").count(), 0);
});

test("start at sign-in: the switch shows the system's state, changes it at once and reverts on a failure", async () => {
  await page.addInitScript(() => {
    window.__answers.get_autostart = true;
  });
  await page.goto(`${origin}/settings`);
  const toggle = page.getByRole("switch", { name: "Start Quillory when I sign in" });
  await toggle.waitFor();
  await page.waitForFunction(() => !document.querySelector("input[type=checkbox]:disabled"));
  assert.equal(await toggle.isChecked(), true);

  await toggle.uncheck();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "set_autostart"));
  assert.deepEqual(
    await page.evaluate(() => window.__calls.filter((c) => c.name === "set_autostart").map((c) => c.args)),
    [{ enabled: false }],
  );
  assert.equal(await toggle.isChecked(), false);

  await page.evaluate(() => {
    window.__answers.set_autostart = () => Promise.reject("cannot create /home/ada/.config/autostart: Not a directory");
  });
  await toggle.click();  // not check(): the switch goes back on its own
  await page.getByText("Could not change start at sign-in: cannot create /home/ada/.config/autostart: Not a directory").waitFor();
  await eventually(() => toggle.isChecked(), false);
});

test("import: one preview runs at a time, the latest choice is previewed next and earlier answers are dropped", async () => {
  await page.addInitScript(() => {
    window.__answers.get_topics = [{ id: 1, topic: "Animals", is_active: true }, { id: 2, topic: "Food", is_active: true }];
    // The first preview answers at once; later ones wait until the test lets them go.
    window.__held = [];
    let first = true;
    window.__answers.import_words = ({ topic }) => {
      const answer = { lines: 1, imported: 1, duplicates: 0, problems: [], preview: [{ word: "chat", meaning: "cat", topic: topic ?? "general" }] };
      if (first) {
        first = false;
        return answer;
      }
      return new Promise((resolve) => window.__held.push(() => resolve(answer)));
    };
  });
  await page.goto(`${origin}/`);
  await page.locator('input[type="file"]').setInputFiles({ name: "list.csv", mimeType: "text/csv", buffer: Buffer.from("chat,cat\n") });
  await page.getByText("1 line: 1 new word, 0 duplicates, 0 problems.").waitFor();
  const topicSelect = page.getByLabel("Topic for the imported words");
  const previews = () => page.evaluate(() => window.__calls.filter((c) => c.name === "import_words").map((c) => c.args.topic));
  await topicSelect.selectOption({ label: "Animals" });
  await page.waitForFunction(() => window.__held.length === 1);
  await topicSelect.selectOption({ label: "Food" });
  await topicSelect.selectOption({ label: "From the file" });
  await topicSelect.selectOption({ label: "Food" });
  const importButton = page.getByRole("button", { name: "Import 1 words" });
  await eventually(() => importButton.isDisabled(), true, "the counts shown are not yet for Food");

  await page.evaluate(() => window.__held.shift()());
  await page.waitForFunction(() => window.__held.length === 1);
  assert.deepEqual(await previews(), [null, "Animals", "Food"], "nothing more is sent while a preview runs, and only the latest choice is previewed next");
  // Sent once the answer for Animals was handled; drawn since, that answer would show.
  await drawn(page);
  assert.equal(await page.locator("td", { hasText: "Animals" }).count(), 0, "the answer for Animals is dropped");
  await page.evaluate(() => window.__held.shift()());
  await page.locator("td", { hasText: "Food" }).waitFor();
  await page.waitForFunction(() => !document.querySelector('[role="dialog"] button.btn-primary')?.disabled);
});

test("import: a new topic is asked for by name, once typing pauses, before anything is imported", async () => {
  await page.addInitScript(() => {
    window.__answers.import_words = ({ topic, dryRun }) => ({
      lines: 1, imported: 1, duplicates: 0, problems: [],
      preview: [{ word: "chat", meaning: "cat", topic: topic ?? "general" }],
      dryRun,
    });
  });
  await page.goto(`${origin}/`);
  await page.locator('input[type="file"]').setInputFiles({ name: "list.csv", mimeType: "text/csv", buffer: Buffer.from("chat,cat\n") });
  await page.getByText("1 line: 1 new word, 0 duplicates, 0 problems.").waitFor();
  await page.getByLabel("Topic for the imported words").selectOption({ label: "New topic..." });
  const importButton = page.getByRole("button", { name: "Import 1 words" });
  await eventually(() => importButton.isDisabled(), true, "no name yet");
  await page.getByLabel("New topic's name").pressSequentially("Animals", { delay: 20 });
  await page.locator("td", { hasText: "Animals" }).waitFor();
  await page.waitForFunction(() => !document.querySelector('[role="dialog"] button.btn-primary')?.disabled);
  const previews = await page.evaluate(() => window.__calls.filter((c) => c.name === "import_words").map((c) => c.args.topic));
  assert.deepEqual(previews, [null, "Animals"], "one preview for the typed name, not one a letter");
  await importButton.click();
  await eventually(() => page.evaluate(() => window.__calls.filter((c) => c.name === "import_words").at(-1).args),
    { text: "chat,cat\n", topic: "Animals", dryRun: false });
});

test("a hundred thousand topics: only the cards near the screen are in the page, and the keyboard and scrolling reach the rest", async () => {
  const count = 100_000;
  await page.addInitScript((n) => {
    window.__answers.get_topics = Array.from({ length: n }, (_, i) => ({ id: i + 1, topic: `t${String(i).padStart(6, "0")}`, is_active: i % 2 === 0 }));
    // When the first card is in the page, from the start of the navigation.
    new MutationObserver((_, observer) => {
      if (!document.querySelector('a[href="/wordbook/1"]')) return;
      window.__firstCardAt = performance.now();
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
  }, count);
  await page.goto(`${origin}/`);
  await page.getByRole("link", { name: "t000000", exact: true }).waitFor();
  const cards = () => page.locator("main li[aria-posinset]").count();
  const inPage = await cards();
  const elements = await page.evaluate(() => document.getElementsByTagName("*").length);
  console.log(`${count} topics: first cards ${(await page.evaluate(() => window.__firstCardAt)).toFixed(0)} ms after the navigation began; ${inPage} cards, ${elements} elements in the page`);
  assert.ok(inPage < 300, `${inPage} cards in the page`);
  assert.equal(await page.locator("main li[aria-posinset]").first().getAttribute("aria-setsize"), String(count));

  // Tab by Tab (a link, a switch and a menu button a card) past the cards first put in the page.
  await page.getByRole("link", { name: "t000000", exact: true }).focus();
  for (let i = 0; i < 3 * (inPage + 8); i += 1) await page.keyboard.press("Tab");
  const reached = await page.evaluate(() => Number(document.activeElement.closest("li[aria-posinset]")?.getAttribute("aria-posinset")));
  assert.ok(reached > inPage, `Tab reached card ${reached} of the ${inPage} first in the page`);

  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  const last = page.getByRole("link", { name: "t099999", exact: true });
  await last.waitFor();
  assert.ok((await cards()) < 300);
  assert.equal(await last.getAttribute("href"), `/wordbook/${count}`);
  // The last row is whole on screen at the bottom of the page, once its cards are measured.
  await eventually(() => last.boundingBox(), (box) => box && box.y + box.height <= page.viewportSize().height);
});

// Reminders on and yet none can come: the main page and Settings say why, and the notice goes
// once a reminder can come (a topic switched on) or reminders are off.
const silent = [
  { why: "no topic switched on", topics: [{ id: 3, topic: "French", is_active: false }], words: 2, known: 0,
    said: "Reminders are on, but no topic is switched on: switch one on in Topics" },
  { why: "the topics switched on empty", topics: [{ id: 3, topic: "French", is_active: true }], words: 0, known: 0,
    said: "Reminders are on, but the topics switched on have no words: add a word to one of them" },
  { why: "every word known", topics: [{ id: 3, topic: "French", is_active: true }], words: 2, known: 2,
    said: "Reminders are on, but every word of the topics switched on is marked as known: switch on another topic or add words" },
];
for (const { why, topics, words, known, said } of silent) {
  test(`reminders on with ${why}: the main page and Settings say why none comes`, async () => {
    await page.addInitScript(([t, w, k]) => {
      window.__answers.get_settings = { id: 1, interval_minutes: 60, is_active: true };
      window.__answers.get_topics = t;
      window.__answers.get_progress = { topics: [{ id: 3, topic: "French", words: w, shown: 0, known: k, due: 0 }, { id: 4, topic: "German", words: 5, shown: 0, known: 0, due: 0 }],
        days: [], today: 0, streak: 0, due: 0, gradedToday: 0, recall: null, forecast: [] };
    }, [[...topics, { id: 4, topic: "German", is_active: false }], words, known]);
    for (const path of ["/", "/settings"]) {
      await page.goto(`${origin}${path}`);
      await page.getByRole("status").filter({ hasText: said }).waitFor();
    }
    // Settings: reminders switched off and saved.
    await page.evaluate(() => (window.__answers.update_settings = ({ isActive }) => {
      window.__answers.get_settings = { id: 1, interval_minutes: 60, is_active: isActive };
      return null;
    }));
    await page.getByRole("switch", { name: "Receive Quillory pings" }).uncheck();
    await page.getByRole("button", { name: "Save Settings" }).click();
    await page.getByRole("status").filter({ hasText: said }).waitFor({ state: "detached" });
  });
}

test("the notice of no topic switched on goes once one is switched on", async () => {
  await page.addInitScript(() => {
    window.__answers.get_settings = { id: 1, interval_minutes: 60, is_active: true };
    window.__answers.get_topics = [{ id: 3, topic: "French", is_active: false }];
    window.__answers.get_progress = { topics: [{ id: 3, topic: "French", words: 2, shown: 0, known: 0, due: 0 }],
      days: [], today: 0, streak: 0, due: 0, gradedToday: 0, recall: null, forecast: [] };
    window.__answers.toggle_topic = () => {
      window.__answers.get_topics = [{ id: 3, topic: "French", is_active: true }];
      return null;
    };
  });
  await page.goto(`${origin}/`);
  const notice = page.getByRole("status").filter({ hasText: "no topic is switched on" });
  await notice.waitFor();
  await page.getByRole("switch", { name: "Reminders from French" }).click();
  await notice.waitFor({ state: "detached" });
});

test("leaving Settings with a change not saved asks: Save saves and goes, Discard goes, the closing cross stays", async () => {
  await page.goto(`${origin}/settings`);
  const interval = page.getByLabel("Notification Interval (minutes)");
  const asked = page.getByRole("dialog", { name: "Save your changes?" });
  const cases = [
    { choose: () => asked.getByRole("button", { name: "Close" }).click(), path: "/settings", sent: [] },
    { choose: () => asked.getByRole("button", { name: "Discard" }).click(), path: "/", sent: [] },
    { choose: () => asked.getByRole("button", { name: "Save" }).click(), path: "/progress", sent: [{ intervalMinutes: 15, isActive: false }] },
  ];
  for (const { choose, path, sent } of cases) {
    if (!page.url().endsWith("/settings")) {
      await page.getByRole("link", { name: "Settings" }).click();
    }
    await interval.fill("15");
    await page.getByRole("link", { name: path === "/" ? "Words" : "Progress", exact: true }).click();
    await asked.waitFor();
    await choose();
    await asked.waitFor({ state: "hidden" });
    await page.waitForURL(`${origin}${path}`);
    assert.deepEqual(await pages.calls("update_settings"), sent, path);
  }
  // Nothing changed: the page is left without a word.
  await page.getByRole("link", { name: "Settings" }).click();
  await interval.waitFor();
  await page.getByRole("link", { name: "Words", exact: true }).click();
  await page.waitForURL(`${origin}/`);
});

// A topic made by Add a Word on a book whose topics are all off would never be heard of again.
const offers = [
  { why: "a new topic, every topic off", french: false, topic: "Verbs", asks: true },
  { why: "a topic that is there already", french: false, topic: "French", asks: false },
  { why: "a new topic, another topic on", french: true, topic: "Verbs", asks: false },
];
for (const { why, french, topic, asks } of offers) {
  test(`Add a Word, ${why}: ${asks ? "asks whether to switch it on" : "asks nothing"}`, async () => {
    await page.addInitScript((on) => {
      window.__answers.get_topics = [{ id: 3, topic: "French", is_active: on }];
      window.__answers.add_word = ({ topic: made }) => {
        if (!window.__answers.get_topics.some((t) => t.topic === made)) window.__answers.get_topics.push({ id: 9, topic: made, is_active: false });
        return null;
      };
    }, french);
    await page.goto(`${origin}/`);
    await page.getByRole("switch", { name: "Reminders from French" }).waitFor();
    await page.getByLabel("Word", { exact: true }).fill("parler");
    await page.getByLabel("Meaning").fill("to speak");
    await page.getByLabel("Topic").fill(topic);
    await page.getByRole("button", { name: "Add Word" }).click();
    const asked = page.getByRole("dialog", { name: `Switch on ${topic}?` });
    if (!asks) {
      // The fields are emptied with the same change that would open the question.
      await page.waitForFunction(() => document.querySelector('input[name="word"]').value === "");
      await asked.waitFor({ state: "hidden" });
      return;
    }
    await asked.waitFor();
    await asked.getByRole("button", { name: "Switch On" }).click();
    await page.waitForFunction(() => document.querySelector('[aria-label="Reminders from Verbs"]')?.checked);
    assert.deepEqual(await calls("toggle_topic"), [{ topic: "Verbs" }]);
  });
}
