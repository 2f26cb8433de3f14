// Word lists in the real program: a file imported through the page's file dialog, a topic
// renamed and deleted from its card, and a topic exported through the program's save dialog.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Session, until } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;
let run;
let ui;

before(async () => {
  session = await Session.start();
  run = await session.launch();
  ui = new Ui(run.main);
  await run.main.send("Page.enable");
  // The file chooser is answered here, as a user picking the file would.
  await run.main.send("Page.setInterceptFileChooserDialog", { enabled: true });
});

after(async () => {
  await session?.stop();
});

async function chooseFile(path) {
  const seen = run.main.events.length;
  await ui.click("button", "Import words");
  const opened = await until(() => run.main.events.slice(seen).find((e) => e.method === "Page.fileChooserOpened"), "the file chooser");
  await run.main.send("DOM.setFileInputFiles", { files: [path], backendNodeId: opened.params.backendNodeId });
}

test("a file imported through the dialog: preview, the topic chosen, a toast and the topics reloaded", async () => {
  await run.main.invoke("add_word", { word: "chat", meaning: "cat", topic: "French" });
  await ui.reload();
  const file = join(session.root, "list.csv");
  // UTF-8 with a byte-order mark, a header, a duplicate of the book and a problem line.
  writeFileSync(file, "\uFEFFword;meaning;topic\r\nchat;cat;French\r\nchien;\"dog; hound\";French\r\nHund;dog;German\r\nsolo\r\n");
  await chooseFile(file);
  await ui.seeText("4 lines: 2 new words, 1 duplicate, 1 problem.");
  await ui.seeText("Line 5: fewer than two columns: a word and its meaning are needed");
  await ui.seeText("dog; hound");
  await ui.click("button", "Import 2 words");
  await ui.seeText("Imported 2 words, 1 duplicates skipped");
  await ui.seeText("German");
  const words = await run.main.invoke("export_words", { topicId: null });
  assert.equal(words.value, '\uFEFFword,meaning,topic\r\nchat,cat,French\r\nchien,"dog; hound",French\r\nHund,dog,German\r\n');

  // The words can go to a topic of the user's choice instead of the file's.
  const second = join(session.root, "more.tsv");
  writeFileSync(second, "lapin\trabbit\tAnimals\n");
  await chooseFile(second);
  await ui.seeText("1 line: 1 new word, 0 duplicates, 0 problems.");
  await ui.js(`(() => {
    const select = document.querySelector('select[aria-label="Topic for the imported words"]');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "French");
    select.dispatchEvent(new Event("change", { bubbles: true }));
  })()`);
  await until(() => ui.js(`[...document.querySelectorAll("td")].some((td) => td.textContent === "French")`), "the preview in French");
  await ui.click("button", "Import 1 words");
  await ui.seeText("Imported 1 words");
  assert.ok((await run.main.invoke("export_words", { topicId: null })).value.includes("lapin,rabbit,French\r\n"));
  await run.main.invoke("delete_word", { id: 4 });

  // A file that is no text is refused with a toast; nothing is sent.
  const binary = join(session.root, "photo.csv");
  writeFileSync(binary, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff, 0xfe, 0x00, 0xc3]));
  await chooseFile(binary);
  await ui.seeText("photo.csv is not a text file (UTF-8 or UTF-16): nothing was imported");
});

test("a topic renamed and deleted from its card", async () => {
  // The toasts sit over the cards' corner until they go.
  await ui.gone("Imported 2 words");
  await ui.gone("Imported 1 words");
  await ui.gone("is not a text file");
  await ui.click("button", "More for German");
  await ui.click("button", "Rename");
  await ui.fill("Name", "  Deutsch ");
  await ui.click("button", "Rename");
  await ui.seeText("Deutsch");
  assert.deepEqual((await run.main.invoke("get_topics")).value.map((t) => t.topic), ["Deutsch", "French"]);

  await ui.click("button", "More for Deutsch");
  await ui.click("button", "Delete");
  await ui.seeText('Delete "Deutsch" and its 1 words? This can\'t be undone.');
  await ui.click("button", "Delete");
  await ui.gone("Deutsch");
  assert.deepEqual((await run.main.invoke("get_topics")).value.map((t) => t.topic), ["French"]);
});

test("a topic exported through the save dialog is read back as it was", async () => {
  const french = (await run.main.invoke("get_topics")).value.find((t) => t.topic === "French");
  await ui.click("a", "French");
  await ui.seeText("Back to Words page");
  await ui.click("button", "Export");
  // The program's own save dialog (Qt's, on this desktop): a file name typed, then Enter.
  await until(() => session.isViewable("Export words"), "the save dialog");
  const target = join(session.root, "exported.csv");
  // No window manager here: focus the dialog directly.
  session.x(["xdotool", "search", "--name", "^Export words$", "windowfocus", "--sync"]);
  session.x(["xdotool", "key", "--clearmodifiers", "ctrl+a"]);
  session.x(["xdotool", "type", "--delay", "5", target]);
  session.x(["xdotool", "key", "Return"]);
  await until(() => existsSync(target) && readFileSync(target, "utf8").length > 0, "the exported file");
  await until(() => readFileSync(target, "utf8").endsWith("\r\n") && readFileSync(target, "utf8").includes("chien"), "the whole file");
  assert.equal(readFileSync(target, "utf8"), '\uFEFFword,meaning,topic\r\nchat,cat,French\r\nchien,"dog; hound",French\r\n');
  assert.equal(french.topic, "French");
});
