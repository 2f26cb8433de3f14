// A flashcard deck imported from the topic list, in Debian's Chromium with a fake bridge:
// the program's file dialog asked for a path, the decks, fields, readings and note types chosen
// with each type's preview following, a preview no longer wanted cancelled, the progress and a
// cancel, closing during an import, the result in words and the core's refusals.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { drawn, eventually, usePages } from "./harness.mjs";

const pages = usePages();
let page;
beforeEach(() => {
  page = pages.page;
});

const path = "/home/ada/Japanese.apkg";

// A package of two decks and two note types; each type's preview follows the fields chosen.
// Real imports wait in window.__held until the test lets them go, and so do dry runs while
// window.__holdDryRuns is set.
function deck() {
  const notes = [
    { type: "Basic", fields: ["猫", "cat"], deck: "Japanese::Core 2k" },
    { type: "Basic", fields: ["犬", "dog"], deck: "Japanese::Core 2k" },
    { type: "Vocab", fields: ["食べる", "to eat", "たべる"], deck: "Verbs" },
  ];
  window.__held = [];
  window.__heldDryRuns = [];
  window.__answers.choose_deck_file = "/home/ada/Japanese.apkg";
  window.__answers.cancel_deck_import = null;
  window.__answers.import_deck = ({ dryRun, decks, fields, readings, leftOutTypes }) => {
    if (!dryRun) return new Promise((resolve, reject) => window.__held.push({ resolve, reject }));
    const choice = (type) => fields?.[type] ?? { word: 0, meaning: 1 };
    const words = (type) => leftOutTypes.includes(type) ? [] : notes
      .filter((n) => n.type === type && (decks === null || decks.includes(n.deck)))
      .map((n) => ({ word: n.fields[choice(n.type).word] + (readings === "after" && n.type === "Vocab" ? "（taberu）" : ""),
        meaning: n.fields[choice(n.type).meaning] ?? "", topic: n.deck }));
    const answer = {
      decks: [{ name: "Japanese::Core 2k", notes: 2, withHistory: 2, present: 1, repeated: 3 }, { name: "Verbs", notes: 1204, withHistory: 0, present: 0, repeated: 0 }],
      noteTypes: [{ name: "Basic", fields: ["Front", "Back"], sample: ["猫", "cat"], notes: 2, preview: words("Basic") },
                  { name: "Vocab", fields: ["Expression", "Meaning", "Reading"], sample: ["食べる", "to eat", "たべる"], notes: 1204, preview: words("Vocab") }],
      preview: [...words("Basic"), ...words("Vocab")],
    };
    return window.__holdDryRuns ? new Promise((resolve, reject) => window.__heldDryRuns.push({ resolve: () => resolve(answer), reject })) : answer;
  };
}

const dialog = () => page.getByRole("dialog", { name: "Import Japanese.apkg" });
const dryRuns = async () => (await pages.calls("import_deck")).filter((c) => c.dryRun);
const cell = (text) => dialog().locator("td", { hasText: text });

test("a deck: its decks and fields chosen, the preview following each choice, and only its path sent", async () => {
  await page.addInitScript(deck);
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "Import a deck..." }).click();
  await dialog().getByText("1,204 notes, 0 with history, 0 already in your word book").waitFor();
  await dialog().getByText("2 notes, 2 with history, 1 already in your word book, 3 twice in the deck").waitFor();
  assert.deepEqual(await dryRuns(), [{ path, dryRun: true, decks: null, fields: null, readings: "after", leftOutTypes: [] }]);
  assert.deepEqual(await dialog().getByLabel("Word field of Vocab").locator("option").allTextContents(),
    ["Expression: 食べる", "Meaning: to eat", "Reading: たべる"]);
  assert.deepEqual(await dialog().getByLabel("Meaning field of Basic").locator("option").allTextContents(),
    ["Front: 猫", "Back: cat", "Nothing"]);
  await cell("to eat").waitFor();

  // The reading as the meaning: every note type's choice goes, the others at their defaults.
  await dialog().getByLabel("Meaning field of Vocab").selectOption({ label: "Reading: たべる" });
  await cell("たべる").waitFor();
  assert.deepEqual((await dryRuns()).at(-1).fields, { Basic: { word: 0, meaning: 1 }, Vocab: { word: 0, meaning: 2 } });
  await dialog().getByLabel("Meaning field of Basic").selectOption({ label: "Nothing" });
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "import_deck").length === 3);
  await cell("cat").waitFor({ state: "detached" });

  // A deck unticked leaves the preview; none ticked imports nothing.
  await dialog().getByRole("checkbox", { name: "Verbs" }).uncheck();
  await cell("食べる").waitFor({ state: "detached" });
  assert.deepEqual((await dryRuns()).at(-1).decks, ["Japanese::Core 2k"]);
  await dialog().getByRole("checkbox", { name: "Japanese::Core 2k" }).uncheck();
  await dialog().getByText("No deck chosen.").waitFor();
  await eventually(() => dialog().getByRole("button", { name: "Import" }).isDisabled(), true);
  await dialog().getByRole("checkbox", { name: "Verbs" }).check();
  await cell("食べる").waitFor();
  // The dry run after the one for a deck is the one for Verbs: none went for no deck.
  assert.deepEqual((await dryRuns()).slice(4).map((c) => c.decks), [["Verbs"]], "no dry run for no deck");
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]:not([hidden]) button.btn-primary')?.disabled);
  await dialog().getByRole("button", { name: "Import" }).click();
  await page.waitForFunction(() => window.__held.length === 1);
  assert.deepEqual((await pages.calls("import_deck")).at(-1),
    { path, dryRun: false, decks: ["Verbs"], fields: { Basic: { word: 0, meaning: 2 }, Vocab: { word: 0, meaning: 2 } }, readings: "after", leftOutTypes: [] });
  // No file's bytes ever crossed the bridge: only the path chosen in the program's dialog.
  assert.deepEqual(await pages.calls("choose_deck_file"), [{}]);
});

test("the import: its progress with the deck, a cancel told as the core tells it, then the result in words", async () => {
  await page.addInitScript(deck);
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "Import a deck..." }).click();
  await cell("to eat").waitFor();
  await dialog().getByRole("button", { name: "Import" }).click();
  await page.waitForFunction(() => window.__held.length === 1);
  const bar = dialog().getByRole("progressbar", { name: "Import progress" });
  await bar.waitFor();
  await page.evaluate(() => window.__emit("deck-import-progress", { deck: "Japanese::Core 2k", done: 2048, total: 30000 }));
  await dialog().getByText("Importing Japanese::Core 2k: 2,048 of 30,000 notes").waitFor();
  assert.equal(await bar.getAttribute("value"), "2048");
  assert.equal(await bar.getAttribute("max"), "30000");

  // A cancel the user asked for is told plainly, not as a fault.
  await dialog().getByRole("button", { name: "Cancel" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "cancel_deck_import"));
  await page.evaluate(() => window.__held.shift().reject("The import was cancelled"));
  await dialog().getByRole("status").filter({ hasText: "The import was cancelled: nothing was added." }).waitFor();
  await dialog().getByRole("alert").waitFor({ state: "detached" });
  assert.equal(await page.getByRole("link", { name: "Verbs" }).count(), 0);

  // Again, to the end: the topics come back from the core and the dialog says what was done.
  await dialog().getByRole("button", { name: "Import" }).click();
  await page.waitForFunction(() => window.__held.length === 1);
  await dialog().getByRole("status").waitFor({ state: "detached" });
  await page.evaluate(() => {
    window.__answers.get_topics = [{ id: 1, topic: "Japanese::Core 2k", is_active: false }, { id: 2, topic: "Verbs", is_active: false }];
    window.__held.shift().resolve({ topics: 3, added: 1204, duplicates: 24, withHistory: 1180, known: 1, skipped: 0, media: 12, repeated: 3 });
  });
  await dialog().getByText("1,204 words added to 3 topics, 1,180 with their review history, 24 already in your word book, 3 twice in the deck").waitFor();
  await dialog().getByText("1 word suspended in the deck marked known; 12 sound and image files not imported.").waitFor();
  // A history came with it: the way to fitting the memory model to it.
  await dialog().getByRole("link", { name: "Progress page" }).waitFor();
  await page.getByRole("link", { name: "Verbs" }).waitFor();
  await dialog().getByRole("button", { name: "Close" }).last().click();
  await dialog().waitFor({ state: "hidden" });
  assert.equal((await pages.calls("cancel_deck_import")).length, 1);
});

test("readings and note types: each choice previewed, a type left out leaves its words out, none left imports nothing", async () => {
  await page.addInitScript(deck);
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "Import a deck..." }).click();
  // Each note type shows its own words, so a wrong field is seen for every one.
  await dialog().getByRole("table", { name: "Words from Basic" }).locator("td", { hasText: "犬" }).waitFor();
  await dialog().getByRole("table", { name: "Words from Vocab" }).locator("td", { hasText: "食べる（taberu）" }).waitFor();
  await dialog().getByText("Vocab (1,204 notes)").waitFor();

  await dialog().getByLabel("Readings").selectOption({ label: "Left out" });
  await cell("食べる（taberu）").waitFor({ state: "detached" });
  assert.equal((await dryRuns()).at(-1).readings, "leftOut");

  const leaveOut = (type) => dialog().getByRole("group", { name: new RegExp(`^${type} `) }).getByRole("checkbox", { name: "Don't import these notes" });
  await leaveOut("Vocab").check();
  await dialog().getByRole("table", { name: "Words from Vocab" }).waitFor({ state: "detached" });
  await dialog().getByLabel("Word field of Vocab").waitFor({ state: "detached" });
  assert.deepEqual((await dryRuns()).at(-1).leftOutTypes, ["Vocab"]);
  await leaveOut("Basic").check();
  await dialog().getByText("No note type chosen.").waitFor();
  await eventually(() => dialog().getByRole("button", { name: "Import" }).isDisabled(), true);
  await leaveOut("Basic").uncheck();
  await cell("猫").waitFor();
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]:not([hidden]) button.btn-primary')?.disabled);
  await dialog().getByRole("button", { name: "Import" }).click();
  await page.waitForFunction(() => window.__held.length === 1);
  const sent = (await pages.calls("import_deck")).at(-1);
  assert.deepEqual([sent.readings, sent.leftOutTypes], ["leftOut", ["Vocab"]]);
});

test("a preview no longer wanted is cancelled: on a new choice and when the dialog closes", async () => {
  await page.addInitScript(deck);
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "Import a deck..." }).click();
  await cell("to eat").waitFor();
  const cancels = async () => (await pages.calls("cancel_deck_import")).length;

  // A choice while its preview is read: that preview is stopped, the next one reads the choice.
  await page.evaluate(() => (window.__holdDryRuns = true));
  await dialog().getByLabel("Meaning field of Vocab").selectOption({ label: "Reading: たべる" });
  await page.waitForFunction(() => window.__heldDryRuns.length === 1);
  assert.equal(await cancels(), 0, "nothing to cancel while no preview is read");
  await dialog().getByLabel("Readings").selectOption({ label: "Left out" });
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "cancel_deck_import"));
  await page.evaluate(() => window.__heldDryRuns.shift().reject("The import was cancelled"));
  await page.waitForFunction(() => window.__heldDryRuns.length === 1);
  assert.deepEqual([(await dryRuns()).at(-1).readings, (await dryRuns()).at(-1).fields.Vocab], ["leftOut", { word: 0, meaning: 2 }]);
  // Sent once the cancelled one's refusal was handled; drawn since, a fault would be on screen.
  await drawn(page);
  await dialog().getByRole("alert").waitFor({ state: "detached" });  // the cancelled preview is no fault

  // Closed while its preview is read: that one is stopped too.
  await dialog().getByRole("button", { name: "Cancel" }).click();
  await dialog().waitFor({ state: "hidden" });
  await page.waitForFunction(() => window.__calls.filter((c) => c.name === "cancel_deck_import").length === 2);
  await page.evaluate(() => window.__heldDryRuns.shift().reject("The import was cancelled"));
});

test("closing the dialog during an import asks first: kept, it goes on; confirmed, it is cancelled and the dialog closes", async () => {
  await page.addInitScript(deck);
  await page.goto(`${pages.origin}/`);
  await page.getByRole("button", { name: "Import a deck..." }).click();
  await cell("to eat").waitFor();
  await dialog().getByRole("button", { name: "Import" }).click();
  await page.waitForFunction(() => window.__held.length === 1);

  await dialog().getByRole("button", { name: "Close" }).click();
  await dialog().getByRole("alert").filter({ hasText: "The deck is still being imported. Cancel the import?" }).waitFor();
  await dialog().getByRole("button", { name: "Keep importing" }).click();
  await dialog().getByRole("alert").waitFor({ state: "detached" });
  await dialog().getByRole("progressbar", { name: "Import progress" }).waitFor();

  await dialog().getByRole("button", { name: "Close" }).click();
  await dialog().getByRole("button", { name: "Cancel the import" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "cancel_deck_import"));
  // The one cancel sent is this one: Keep importing sent none.
  assert.equal((await pages.calls("cancel_deck_import")).length, 1);
  // Drawn since the cancel was sent: a dialog closed with it would be gone by now.
  await drawn(page);
  await dialog().waitFor({ state: "visible" });  // open until the core answers the cancel
  await page.evaluate(() => window.__held.shift().reject("The import was cancelled"));
  await dialog().waitFor({ state: "hidden" });
});

test("a file the core refuses is told with its text; a dialog closed with nothing chosen opens nothing", async () => {
  await page.addInitScript(deck);
  await page.goto(`${pages.origin}/`);
  await page.evaluate(() => (window.__answers.choose_deck_file = null));
  await page.getByRole("button", { name: "Import a deck..." }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "choose_deck_file"));
  // Answered at once, and drawn since: a dialog it opened would be on screen.
  await drawn(page);
  assert.equal(await page.getByRole("dialog").count(), 0);
  assert.deepEqual(await pages.calls("import_deck"), []);

  await page.evaluate(() => {
    window.__answers.choose_deck_file = "/home/ada/Japanese.apkg";
    window.__answers.import_deck = () => Promise.reject("This deck is in a format this version cannot read (schema 19)");
  });
  await page.getByRole("button", { name: "Import a deck..." }).click();
  await dialog().getByRole("alert").filter({ hasText: "This deck is in a format this version cannot read (schema 19)" }).waitFor();
  assert.equal(await dialog().getByRole("button", { name: "Import" }).count(), 0);
  assert.equal(await dialog().getByText("Reading the deck...").count(), 0);
});
