// The pages in other languages, in Debian's Chromium with the fake bridge: the pseudo-languages
// of test builds show every text that is not from the catalogue and every text that does not
// fit at 800×600, left to right and mirrored; German, Japanese and Arabic with axe-core in both
// themes, screenshots, and their dates, numbers and plurals as Intl writes them; the Language
// select and a change of language at once, loading only that language's catalogue.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { animationsSettled, emitWhenHeard, eventually, hasValue, usePages, ui } from "./harness.mjs";

const pages = usePages();
const axe = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
const shots = process.env.QUILLORY_PAGE_SHOTS;
const catalogue = (tag) => JSON.parse(readFileSync(join(ui, "src/i18n/catalogues", `${tag}.json`), "utf8"));
let page;
beforeEach(() => {
  page = pages.page;
});

// A book whose every user text (and every text of the core) has no Latin letter, so that any
// Latin letter on a page in a pseudo-language is a text that did not come from the catalogue.
function book({ language, streak }) {
  const today = new Date();
  const day = (back) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - back).toLocaleDateString("sv");
  const a = window.__answers;
  a.get_language = { language, systemLanguage: "en", effective: language };
  a.get_topics = [{ id: 3, topic: "Ελληνικά", is_active: true }, { id: 4, topic: "Русский язык", is_active: false }];
  const words = [
    { id: 1, word: "γάτα", meaning: "кошка", topic: "Ελληνικά" },
    { id: 2, word: "σκύλος", meaning: "собака", topic: "Ελληνικά" },
  ];
  a.get_words_page = ({ offset }) => ({ total: 2, offset, words: words.slice(offset) });
  a.get_known_words = [2];
  a.get_word_position = ({ id }) => id - 1;
  a.get_word_memory = [{ id: 2, stability: 2.3, difficulty: 2.1, due: day(2), retrievability: 0.8, grades: 1, lapses: 0 }];
  a.get_progress = {
    topics: [{ id: 3, topic: "Ελληνικά", words: 2, shown: 1, known: 1, due: 1 }, { id: 4, topic: "Русский язык", words: 1234, shown: 0, known: 0, due: 0 }],
    days: Array.from({ length: 30 }, (_, i) => ({ day: day(29 - i), count: i % 5 })),
    today: 4, streak, due: 1234, gradedToday: 5, recall: 0.874,
    forecast: Array.from({ length: 14 }, (_, i) => ({ day: day(-i), count: (i * 7) % 4 })),
  };
  a.get_user_data = { id: "u1", email: "ада@пример.рф", role: "user", isEmailVerified: true };
  a.get_voices = [{ language: "el-GR", name: "Ελένη" }];
  a.get_known_voices = [{ language: "el-GR", name: "Ελένη" }];
  a.get_topic_languages = [];
  a.get_pending_update = location.search === "?update" ? { latestVersion: "0.5.0", showNotification: true } : null;
  a.get_tray_notice = location.search === "?tray";
  a.get_notification_notice = location.search === "?tray";
  if (location.search === "?kept") {
    a.take_undelivered_answers = [{ command: "update_settings", ok: true, error: null }, { command: "delete_word", ok: false, error: "κάτι" },
      { command: "export_words", ok: true, error: null }, { command: "export_words", ok: false, error: null }];
  }
  // A package whose real import waits in window.__held.
  window.__held = [];
  a.choose_deck_file = "/дом/колода";
  a.import_deck = ({ dryRun }) => dryRun
    ? { decks: [{ name: "Ελληνικά::Ρήματα", notes: 1204, withHistory: 1180, present: 24, repeated: 3 }],
        noteTypes: [{ name: "Βασικό", fields: ["Μπροστά", "Πίσω"], sample: ["τρώω", ""], notes: 1204,
          preview: [{ word: "τρώω", meaning: "есть", topic: "Ελληνικά::Ρήματα" }] }],
        preview: [{ word: "τρώω", meaning: "есть", topic: "Ελληνικά::Ρήματα" }] }
    : new Promise((resolve) => window.__held.push(resolve));
  if (location.search === "?damaged") {
    a.get_word_book_state = { state: "damaged", message: "Σελίδα 106: κατεστραμμένη", backups: [{ file: "αντίγραφο.db", date: day(1), reason: "daily", bytes: 8192 }],
      backupProblem: { since: day(1), cause: "disk-full", message: "δίσκος γεμάτος" } };
  }
}

const open = async (path, settings, ready) => {
  await page.addInitScript(book, settings);
  await page.goto(`${pages.origin}${path}`);
  await ready();
};

// Every page, dialog and toast; `say` finds a text of the catalogue of the language shown.
const views = (say) => [
  ["topics", "/", () => page.getByText("Ελληνικά", { exact: true }).waitFor()],
  ["tray-notice", "/?tray", () => page.getByText(say("trayNotice.text")).waitFor()],
  ["notification-notice", "/?tray", () => page.getByText(say("notificationNotice.text")).waitFor()],
  ["damaged-book", "/?damaged", () => page.getByText(say("book.damagedText")).waitFor()],
  ["update-notice", "/?update", () => page.getByText(say("update.title")).waitFor()],
  ["topic-menu", "/", async () => {
    await page.locator('button[aria-haspopup="menu"]').first().click();
    await page.getByRole("menu").waitFor();
  }],
  ["rename-dialog", "/", async () => {
    await page.locator('button[aria-haspopup="menu"]').first().click();
    await page.getByRole("menuitem").first().click();
    await page.getByRole("dialog").waitFor();
  }],
  ["delete-dialog", "/", async () => {
    await page.locator('button[aria-haspopup="menu"]').first().click();
    await page.getByRole("menuitem").last().click();
    await page.getByRole("dialog").waitFor();
  }],
  ["language-dialog", "/", async () => {
    await page.locator('button[aria-haspopup="menu"]').first().click();
    await page.getByRole("menuitem").nth(1).click();
    await page.waitForFunction(() => !document.querySelector('[role="dialog"] select')?.disabled);
  }],
  ["import-dialog", "/", async () => {
    await page.evaluate(() => {
      window.__answers.import_words = { lines: 5000, imported: 4990, duplicates: 10, problems: [{ line: 7, reason: "κενό" }], newTopics: 5000,
        preview: [{ word: "γάτα", meaning: "кошка", topic: "ζώα" }] };
    });
    await page.locator('input[type="file"]').setInputFiles({ name: "λίστα", mimeType: "text/csv", buffer: Buffer.from("a,b,c\n") });
    await page.getByRole("alert").waitFor();
  }],
  ["deck-dialog", "/", async () => {
    await page.getByRole("button", { name: say("topics.importDeck") }).click();
    await page.getByRole("dialog").locator("td", { hasText: "есть" }).waitFor();
  }],
  ["deck-importing", "/", async () => {
    await page.getByRole("button", { name: say("topics.importDeck") }).click();
    await page.getByRole("dialog").locator("td", { hasText: "есть" }).waitFor();
    await page.getByRole("dialog").getByRole("button", { name: say("deck.run") }).click();
    await page.waitForFunction(() => window.__held.length === 1);
    await page.evaluate(() => window.__emit("deck-import-progress", { deck: "Ελληνικά::Ρήματα", done: 2048, total: 30000 }));
    await page.getByRole("dialog").locator("progress[value]").waitFor();
  }],
  ["deck-left-out", "/", async () => {
    await page.getByRole("button", { name: say("topics.importDeck") }).click();
    await page.getByRole("dialog").locator("td", { hasText: "есть" }).waitFor();
    await page.getByRole("dialog").getByRole("checkbox", { name: say("deck.leaveOut") }).check();
    await page.getByRole("dialog").getByText(say("deck.noType")).waitFor();
  }],
  ["deck-closing", "/", async () => {
    await page.getByRole("button", { name: say("topics.importDeck") }).click();
    await page.getByRole("dialog").locator("td", { hasText: "есть" }).waitFor();
    await page.getByRole("dialog").getByRole("button", { name: say("deck.run") }).click();
    await page.waitForFunction(() => window.__held.length === 1);
    await page.getByRole("dialog").getByRole("button", { name: say("dialog.close") }).click();
    await page.getByRole("dialog").getByRole("button", { name: say("deck.keepImporting") }).waitFor();
  }],
  ["deck-result", "/", async () => {
    await page.getByRole("button", { name: say("topics.importDeck") }).click();
    await page.getByRole("dialog").locator("td", { hasText: "есть" }).waitFor();
    await page.getByRole("dialog").getByRole("button", { name: say("deck.run") }).click();
    await page.waitForFunction(() => window.__held.length === 1);
    await page.evaluate(() => window.__held[0]({ topics: 3, added: 1204, duplicates: 24, withHistory: 1180, known: 2, skipped: 1, media: 12, repeated: 3 }));
    await page.getByRole("dialog").locator("p.font-bold").waitFor();
  }],
  ["kept-answers", "/?kept", () => page.locator(".Toastify__toast").nth(3).waitFor()],
  ["error-toast", "/settings", async () => {
    await page.evaluate(() => (window.__shellAnswers.quit_app = () => Promise.reject("κάτι")));
    await page.getByRole("button", { name: say("settings.quitButton") }).click();
    await page.locator(".Toastify__toast").waitFor();
  }],
  ["wordbook", "/wordbook/3", () => page.getByText("кошка").waitFor()],
  ["edit-dialog", "/wordbook/3", async () => {
    await page.getByText("кошка").waitFor();
    await page.getByRole("button", { name: say("table.edit") }).first().click();
    await page.getByRole("dialog").waitFor();
  }],
  ["grading", "/wordbook/3", async () => {
    await page.getByText("кошка").waitFor();
    await page.evaluate(() => {
      window.__answers.grade_word = ({ id }) => ({ id, stability: 2.3, difficulty: 2.1, due: "2031-01-02", grades: 1, lapses: 0, logId: 9 });
    });
    const good = page.getByRole("button", { name: say("table.goodFor", { word: "γάτα" }) });
    await emitWhenHeard(page, "open-word", { topicId: 3, wordId: 1 });
    await good.click();
    await page.locator(".Toastify__toast").waitFor();
  }],
  ["progress", "/progress", () => page.getByText(say("progress.remindersToday")).waitFor()],
  ["settings", "/settings", () => page.getByText("ада@пример.рф").waitFor()],
  ["login", "/login", () => page.getByRole("heading", { name: say("login.title") }).waitFor()],
  ["about", "/about.html", () => page.getByRole("button", { name: say("about.close") }).waitFor()],
];

/** A message of a catalogue with simple placeholders filled, as the page shows it. */
const sayIn = (tag) => {
  const messages = tag === "en" ? null : catalogue(tag);
  return (id, values = {}) => {
    const text = messages ? messages[id] : catalogue("en")[id].defaultMessage;
    return text.replace(/\{(\w+)\}/g, (_, name) => values[name] ?? `{${name}}`);
  };
};

// What a pseudo-language's page shows that it should not: Latin letters (a text from elsewhere
// than the catalogue) and text cut off or running out of its box.
function faultsOnScreen() {
  const faults = [];
  const latin = (text) => /[A-Za-z]/.test(text.replace(/Quillory|v?\d+\.\d+\.\d+/g, ""));
  const shown = (el) => el.checkVisibility?.({ checkOpacity: false, checkVisibilityCSS: true }) ?? el.getClientRects().length > 0;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const boxes = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const el = node.parentElement;
    if (!text || !el || ["SCRIPT", "STYLE", "OPTION"].includes(el.tagName) || !shown(el)) continue;
    if (el.closest("svg") && el.tagName === "title") continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    if (range.getClientRects().length === 0) continue;
    if (latin(text)) faults.push(`not from the catalogue: "${text}"`);
    boxes.add(el);
  }
  for (const el of document.querySelectorAll("[aria-label], [title], [placeholder]")) {
    // The toasts' timer is named by their library alone, and hidden when the toast stays.
    if ((!shown(el) && el.tagName !== "INPUT") || el.classList.contains("Toastify__progress-bar")) continue;
    for (const name of ["aria-label", "title", "placeholder"]) {
      const value = el.getAttribute(name);
      if (value && latin(value)) faults.push(`${name} not from the catalogue: "${value}"`);
    }
  }
  for (const el of boxes) {
    // Truncated on purpose: a topic's name, a word, an e-mail address; their full text is in the title.
    if (el.closest('[dir="auto"], body [dir="ltr"], .truncate')) continue;
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    const clips = style.overflowX !== "visible" || style.textOverflow === "ellipsis";
    if (clips && el.scrollWidth > el.clientWidth + 1) faults.push(`cut off: "${el.textContent.trim().slice(0, 60)}"`);
    const range = document.createRange();
    range.selectNodeContents(el);
    const text = range.getBoundingClientRect();
    // Glyphs may rise above and below a tight line (Arabic fonts do); a line more is a fault.
    const rise = 0.6 * (parseFloat(style.lineHeight) || 1.2 * parseFloat(style.fontSize));
    if (text.left < box.left - 1 || text.right > box.right + 1 || text.top < box.top - rise || text.bottom > box.bottom + rise) {
      faults.push(`out of its box: "${el.textContent.trim().slice(0, 60)}"`);
    }
  }
  if (document.documentElement.scrollWidth > window.innerWidth) faults.push(`the page is ${document.documentElement.scrollWidth}px wide`);
  return faults;
}

for (const [tag, dir] of [["en-XA", "ltr"], ["ar-XB", "rtl"]]) {
  test(`${tag}: every text on every page, dialog and toast is from the catalogue and fits at 800×600, ${dir}`, async () => {
    await page.setViewportSize({ width: 800, height: 600 });
    // The pseudo-language's texts are the source's, accented, lengthened and bracketed.
    const say = (id, values) => {
      const accented = sayIn("en")(id, values).replace(/[A-Za-z]/g, (c) => "åƀçðéƒĝĥîĵķļɱñöþǫŕšţûṽŵẋýžÅƁÇÐÉƑĜĤÎĴĶĻṀÑÖÞǪŔŠŢÛṼŴẊÝŽ"["abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ".indexOf(c)]);
      return new RegExp(accented.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
    };
    const found = [];
    for (const [name, path, ready] of views(say)) {
      await open(path, { language: tag, streak: 2 }, ready);
      await eventually(() => page.evaluate(() => `${document.documentElement.lang} ${document.documentElement.dir}`), `${tag} ${dir}`);
      // Past the dialogs' and toasts' opening animations.
      await animationsSettled(page);
      for (const fault of await page.evaluate(faultsOnScreen)) found.push(`${name}: ${fault}`);
      if (shots) {
        mkdirSync(shots, { recursive: true });
        await page.screenshot({ path: join(shots, `${tag}-${name}.png`) });
      }
    }
    assert.deepEqual(found, []);
    if (dir === "rtl") {
      // Mirrored: the logo at the right end of the navigation, the Back arrow pointing right.
      await open("/wordbook/3", { language: tag, streak: 2 }, () => page.getByText("кошка").waitFor());
      const logo = await page.locator("nav img").boundingBox();
      assert.ok(logo.x > 400, `the logo is at ${logo.x}`);
      assert.equal(await page.locator('main header a[href="/"] svg').evaluate((svg) => getComputedStyle(svg).transform), "matrix(-1, 0, 0, 1, 0, 0)");
    }
  });
}

/** What the page's Intl makes of a plural message of the catalogue for `count`. */
function plural([tag, message, count]) {
  const category = new Intl.PluralRules(tag).select(count);
  const options = message.match(/\{count, plural, (.*)\}$/)[1];
  const option = new RegExp(`(?:^| )(?:=${count}|${category}) \\{([^}]*)\\}`).exec(options)[1];
  return option.replace("#", new Intl.NumberFormat(tag === "ar" ? "ar-u-nu-latn" : tag).format(count));
}

// The locale the pages format in: Arabic's numbers in Latin digits on every engine.
const formatsOf = (tag) => (tag === "ar" ? "ar-u-nu-latn" : tag);

for (const tag of ["de", "ja", "ar"]) {
  test(`${tag}: lang and dir set, no serious axe-core violation in either theme, dates, numbers and plurals as Intl writes them`, async () => {
    const say = sayIn(tag);
    const found = [];
    for (const theme of ["light", "dark"]) {
      for (const [name, path, ready] of views((id, values) => say(id, values)).filter(([n]) => ["topics", "wordbook", "progress", "settings", "login", "about", "import-dialog"].includes(n))) {
        await page.addInitScript((t) => (window.__answers.get_preferences = { theme: t, quietStart: null, quietEnd: null, spaced: false, retention: 0.9, quiz: false }), theme);
        await open(path, { language: tag, streak: 2 }, ready);
        await page.waitForFunction((t) => document.documentElement.dataset.theme === (t === "dark" ? "quillory-dark" : "quillory"), theme);
        await eventually(() => page.evaluate(() => `${document.documentElement.lang} ${document.documentElement.dir}`), `${tag} ${tag === "ar" ? "rtl" : "ltr"}`);
        await animationsSettled(page);
        if (shots) {
          mkdirSync(shots, { recursive: true });
          await page.screenshot({ path: join(shots, `${tag}-${theme}-${name}.png`), fullPage: true });
        }
        await page.addScriptTag({ path: axe });
        const results = await page.evaluate(() => window.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] }));
        for (const v of results.violations.filter((v) => v.impact === "serious" || v.impact === "critical")) {
          found.push(`${theme} ${name}: ${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
        }
      }
    }
    assert.deepEqual(found, []);

    const figure = (id) => page.getByText(say(id), { exact: true }).locator("xpath=..").locator("span").nth(1).textContent();
    for (const count of [1, 2, 5]) {
      await open("/progress", { language: tag, streak: count }, () => page.getByText(say("progress.remindersToday")).waitFor());
      const expected = await page.evaluate(plural, [tag, catalogue(tag)["progress.streakDays"], count]);
      assert.equal(await figure("progress.streak"), expected, `a streak of ${count}`);
    }
    // Checked against the Intl of the browser that draws the page.
    assert.equal(await figure("progress.dueToday"), await page.evaluate((t) => new Intl.NumberFormat(t).format(1234), formatsOf(tag)));
    assert.equal(await figure("progress.recall"),
      await page.evaluate((t) => new Intl.NumberFormat(t, { style: "percent", maximumFractionDigits: 0 }).format(0.874), formatsOf(tag)));
    // One digit system: the catalogue's own numbers are Latin, and so is every figure.
    await page.waitForFunction(() => !/[\u0660-\u0669\u06f0-\u06f9]/.test(document.querySelector("main").textContent));
    // Each end of a chart is one isolated label, drawn whole beside the others.
    for (const label of await page.locator("[data-chart-end]").allTextContents()) {
      if (/\d/.test(label)) assert.match(label, /^\u2068[^\u2068\u2069]+\u2069$/);
    }

    await open("/wordbook/3", { language: tag, streak: 2 }, () => page.getByText("кошка").waitFor());
    const due = await page.getByRole("row", { name: /σκύλος/ }).locator("td[data-due]").getAttribute("data-due");
    const date = await page.evaluate(([t, day]) => {
      const [y, m, d] = day.split("-").map(Number);
      return new Intl.DateTimeFormat(t, { year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date(y, m - 1, d));
    }, [formatsOf(tag), due]);
    assert.equal(await page.getByRole("row", { name: /σκύλος/ }).locator("td[data-due]").textContent(), say("table.overdue", { due: date }));
  });
}

test("numbers and dates follow the system's region when the system speaks the page's language, and only then", async () => {
  // `formats`: the locale whose dates the word book shows (English: the ISO day).
  const cases = [
    { tag: "es", system: "es-MX", due: "1,234", formats: "es-MX" },
    { tag: "de", system: "de-AT", due: "1 234", formats: "de-AT" },
    { tag: "fr", system: "fr-CA", due: "1 234", formats: "fr-CA" },
    { tag: "pt-BR", system: "pt-PT", due: "1234", formats: "pt-PT" },
    { tag: "ar", system: "ar-EG", due: "1,234", formats: "ar-EG-u-nu-latn" },
    // Another language's region changes nothing; English keeps the forms it always had.
    { tag: "de", system: "fr-CA", due: "1.234", formats: "de" },
    { tag: "en", system: "en-GB", due: "1234", formats: null },
  ];
  for (const { tag, system, due, formats } of cases) {
    await page.close();
    page = await pages.browser.newPage();
    await page.addInitScript({ path: join(ui, "tests", "fake-bridge.js") });
    await page.addInitScript((locale) => Object.defineProperty(Navigator.prototype, "language", { get: () => locale }), system);
    const say = sayIn(tag);
    await open("/progress", { language: tag === "en" ? null : tag, streak: 2 }, () => page.getByText(say("progress.remindersToday")).waitFor());
    const figure = await page.getByText(say("progress.dueToday"), { exact: true }).locator("xpath=..").locator("span").nth(1).textContent();
    assert.equal(figure.replace(/[\u00a0\u202f]/g, " "), due, `${tag} in ${system}`);
    await page.goto(`${pages.origin}/wordbook/3`);
    const cell = page.getByRole("row", { name: /σκύλος/ }).locator("td[data-due]");
    await cell.waitFor();
    const day = await cell.getAttribute("data-due");
    const expected = formats === null ? day : await page.evaluate(([locale, iso]) => {
      const [y, m, d] = iso.split("-").map(Number);
      return new Intl.DateTimeFormat(locale, { year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date(y, m - 1, d));
    }, [formats, day]);
    assert.ok((await cell.textContent()).includes(expected), `${tag} in ${system}: ${await cell.textContent()} says ${expected}`);
  }
});

test("Settings says when the system's language is served by another's catalogue: Traditional Chinese and Portugal's Portuguese by English", async () => {
  const cases = [
    { system: "zh-TW", speaks: "English" },
    { system: "zh-HK", speaks: "English" },
    { system: "pt-PT", speaks: "English" },
    { system: "de-AT", speaks: null },
  ];
  for (const { system, speaks } of cases) {
    await page.close();
    page = await pages.browser.newPage();
    await page.addInitScript({ path: join(ui, "tests", "fake-bridge.js") });
    await page.addInitScript((locale) => Object.defineProperty(Navigator.prototype, "language", { get: () => locale }), system);
    await open("/settings", { language: null, streak: 2 }, () => page.locator("#language:not([disabled])").waitFor());
    const said = await page.locator("#language").locator("xpath=..").locator("p").allTextContents();
    const name = await page.evaluate((tag) => new Intl.DisplayNames(["en"], { type: "language" }).of(tag), system);
    assert.deepEqual(said, speaks ? [`${name} has no catalogue of its own: the system default is ${speaks}.`] : [], system);
  }
});

test("the Language select names each language in itself, and a change reaches the page at once with only its catalogue", async () => {
  const loaded = [];
  page.on("request", (request) => {
    const file = new URL(request.url()).pathname.match(/\/assets\/([a-zA-Z-]+)-[\w-]{8}\.js$/)?.[1];
    if (file && !["main", "about", "Appearance"].includes(file)) loaded.push(file);
  });
  await page.addInitScript(() => {
    window.__answers.get_language = { language: null, systemLanguage: "de", effective: "de" };
    window.__answers.get_preferences = { theme: "system", quietStart: null, quietEnd: null, spaced: false, retention: 0.9, quiz: false, language: null };
  });
  await page.goto(`${pages.origin}/settings`);
  await page.getByLabel("Sprache", { exact: true }).waitFor();
  const select = page.locator("select#language");
  assert.deepEqual(await select.locator("option").allTextContents(), ["Systemsprache", "English", "Español", "Português (Brasil)",
    "Français", "Deutsch", "Italiano", "Русский", "Українська", "Polski", "Türkçe", "Tiếng Việt", "简体中文", "日本語", "한국어", "العربية"]);
  await eventually(() => page.title(), "Quillory");
  assert.deepEqual(loaded, ["de"]);

  // The choice is stored; the program tells every window, which switches at once.
  await select.selectOption({ label: "日本語" });
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "update_preferences"));
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { language: "ja" });
  await page.evaluate(() => window.__emit("preferences-changed", { theme: "system", quietStart: null, quietEnd: null, language: "ja" }));
  await page.getByRole("heading", { name: "設定", level: 1 }).waitFor();
  await eventually(() => page.evaluate(() => document.documentElement.lang), "ja");
  assert.deepEqual(loaded, ["de", "ja"]);

  // A refusal the form can cause, in the page's language.
  await page.evaluate(() => (window.__answers.update_preferences = () => Promise.reject('Unknown language "xx"')));
  await select.selectOption({ label: "العربية" });
  await page.getByText("言語を変更できませんでした：不明な言語です：「xx」").waitFor();
  await hasValue(select, "ja");

  // Back to the system's language: null is stored, and the page reads the system's again.
  await page.evaluate(() => (window.__answers.update_preferences = null));
  await select.selectOption({ value: "" });
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "update_preferences").length === 3);
  assert.deepEqual((await pages.calls("update_preferences")).at(-1), { language: null });
  await page.evaluate(() => window.__emit("preferences-changed", { theme: "system", quietStart: null, quietEnd: null, language: null }));
  await page.getByRole("heading", { name: "Einstellungen", level: 1 }).waitFor();

  // English loads no catalogue at all.
  loaded.length = 0;
  await page.addInitScript(() => (window.__answers.get_language = { language: "en", systemLanguage: "de", effective: "en" }));
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "Add Word" }).waitFor();
  assert.deepEqual(loaded, []);
  await eventually(() => page.evaluate(() => `${document.documentElement.lang} ${document.documentElement.dir}`), "en ltr");
});
