// How quickly the word book shows a topic of many words in the program's own engine: opening
// it, a search and a sort, for topics of growing size, with the page's memory; then an import
// of a long list from the dialog's button; then the topic list of a book of many topics.
// Prints figures; asserts nothing.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Session, until } from "../../tests/e2e/lib/desktop.mjs";

const sizes = (process.env.QUILLORY_PAGE_SIZES ?? "1000,10000,100000").split(",").map(Number);
const runs = Number(process.env.QUILLORY_PAGE_RUNS ?? 5);
const importLines = Number(process.env.QUILLORY_IMPORT_LINES ?? 100000);
const topicCounts = (process.env.QUILLORY_TOPIC_COUNTS ?? "1000,10000,100000").split(",").map(Number);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pad = (n) => String(n).padStart(6, "0");

// In the page: run `act`, then wait for the table to count `rows` words (aria-rowcount: only
// the rows near the screen are in the page) with `first` in its first row, and for the frame
// that shows them. Milliseconds from the action to that frame.
const timed = (act, rows, first) => `(async () => {
  const done = () => {
    const table = document.querySelector("table");
    const row = document.querySelector("tbody tr[data-index]");
    return table?.getAttribute("aria-rowcount") === "${rows + 1}" && row?.cells[0].textContent === ${JSON.stringify(first)};
  };
  const t0 = performance.now();
  ${act};
  await new Promise((resolve) => { const check = () => (done() ? requestAnimationFrame(() => resolve()) : setTimeout(check, 1)); check(); });
  return performance.now() - t0;
})()`;

const session = await Session.start();
try {
  const run = await session.launch();
  const page = run.main;
  let stored = 0;
  console.log("words    open (ms)  search, less the 300 ms wait (ms)  sort (ms)  DOM nodes  JS heap (MB)");
  for (const size of sizes) {
    // Words "w000000".., meanings in the opposite order, so sorting by meaning reverses the list.
    const lines = [];
    for (let i = stored; i < size; i += 1) lines.push(`w${pad(i)},m${pad(999999 - i)},big`);
    if (lines.length > 0) {
      await page.invoke("import_words", { text: lines.join("\n"), topic: null, dryRun: false });
    }
    stored = size;
    const open = [];
    const search = [];
    const sort = [];
    let nodes = 0;
    let heap = 0;
    for (let i = 0; i < runs; i += 1) {
      // Through another route, so the topic list is read again.
      for (const path of ["/settings", "/"]) {
        await page.evaluate(`history.pushState(null, "", "${path}"); dispatchEvent(new PopStateEvent("popstate")); true`);
      }
      await page.evaluate(`new Promise((resolve) => { const check = () => document.querySelector('a[href="/wordbook/1"]') ? resolve() : setTimeout(check, 10); check(); })`);
      open.push(await page.evaluate(timed(`document.querySelector('a[href="/wordbook/1"]').click()`, size, "w000000")));
      nodes = await page.evaluate("document.getElementsByTagName('*').length");
      await page.send("HeapProfiler.collectGarbage");
      heap = (await page.send("Runtime.getHeapUsage")).usedSize / 2 ** 20;
      const box = `document.querySelector('input[placeholder="Search words..."]')`;
      const type = (text) => `(() => { const box = ${box}; Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, ${JSON.stringify(text)}); box.dispatchEvent(new Event("input", { bubbles: true })); })()`;
      search.push((await page.evaluate(timed(type("w000001"), 1, "w000001"))) - 300);
      await page.evaluate(timed(type(""), size, "w000000"));
      const meaning = `[...document.querySelectorAll("th button")].find((b) => b.textContent.startsWith("Meaning")).click()`;
      sort.push(await page.evaluate(timed(meaning, size, `w${pad(size - 1)}`)));
    }
    console.log(`${String(size).padStart(6)}  ${median(open).toFixed(0).padStart(10)}  ${median(search).toFixed(0).padStart(34)}  ${median(sort).toFixed(0).padStart(9)}  ${String(nodes).padStart(9)}  ${heap.toFixed(1).padStart(12)}`);
  }

  // A list file through the import dialog: from the dialog's "Import n words" to the toast.
  const file = join(session.root, "long-list.csv");
  const rows = ["word,meaning,topic"];
  for (let i = 0; i < importLines; i += 1) rows.push(`i${pad(i)},meaning ${i},imported`);
  writeFileSync(file, rows.join("\r\n") + "\r\n");
  await page.send("Page.enable");
  await page.send("Page.setInterceptFileChooserDialog", { enabled: true });
  await page.evaluate(`history.pushState(null, "", "/"); dispatchEvent(new PopStateEvent("popstate")); true`);
  const button = (text) => `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;
  await until(() => page.evaluate(`!!${button("Import words")}`), "the Import words button");
  const seen = page.events.length;
  // A file chooser opens only for a user's gesture.
  await page.send("Runtime.evaluate", { expression: `${button("Import words")}.click()`, userGesture: true });
  const opened = await until(() => page.events.slice(seen).find((e) => e.method === "Page.fileChooserOpened"), "the file chooser");
  const chosen = performance.now();
  await page.send("DOM.setFileInputFiles", { files: [file], backendNodeId: opened.params.backendNodeId });
  const label = `Import ${importLines} words`;
  await until(() => page.evaluate(`!!${button(label)} && !${button(label)}.disabled`), "the preview", 60000);
  const previewed = performance.now();
  const imported = await page.evaluate(`(async () => {
    const t0 = performance.now();
    ${button(label)}.click();
    await new Promise((resolve) => { const check = () => document.body.innerText.includes("Imported ${importLines} words") ? resolve() : setTimeout(check, 2); check(); });
    return performance.now() - t0;
  })()`);
  console.log(`\nimport of ${importLines} lines: file chosen to preview ${(previewed - chosen).toFixed(0)} ms; "${label}" to the toast ${imported.toFixed(0)} ms`);

  // The topic list of a book of many topics (one word each, besides the topics above): from the
  // way back to "/" to the frame that shows the first cards, and "get_topics" alone, answered
  // and parsed in the page.
  console.log("\ntopics   open (ms)  get_topics (ms)  cards  DOM nodes  JS heap (MB)");
  let topicsStored = 0;
  for (const count of topicCounts) {
    const lines = [];
    for (let i = topicsStored; i < count; i += 1) lines.push(`t${pad(i)},m,topic ${pad(i)}`);
    if (lines.length > 0) await page.invoke("import_words", { text: lines.join("\n"), topic: null, dryRun: false });
    topicsStored = count;
    const total = await page.evaluate(`window.__QUILLORY__.invoke("get_topics").then((topics) => topics.length)`);
    const open = [];
    const asked = [];
    let cards = 0;
    let nodes = 0;
    let heap = 0;
    for (let i = 0; i < runs; i += 1) {
      await page.evaluate(`history.pushState(null, "", "/settings"); dispatchEvent(new PopStateEvent("popstate")); true`);
      await page.evaluate(`new Promise((resolve) => { const check = () => document.querySelector('li[aria-posinset]') ? setTimeout(check, 10) : resolve(); check(); })`);
      open.push(await page.evaluate(`(async () => {
        const t0 = performance.now();
        history.pushState(null, "", "/");
        dispatchEvent(new PopStateEvent("popstate"));
        await new Promise((resolve) => {
          const check = () => document.querySelector('li[aria-posinset="1"][aria-setsize="${total}"]') ? requestAnimationFrame(() => resolve()) : setTimeout(check, 1);
          check();
        });
        return performance.now() - t0;
      })()`));
      asked.push(await page.evaluate(`(async () => {
        const t0 = performance.now();
        await window.__QUILLORY__.invoke("get_topics");
        return performance.now() - t0;
      })()`));
      cards = await page.evaluate("document.querySelectorAll('li[aria-posinset]').length");
      nodes = await page.evaluate("document.getElementsByTagName('*').length");
      await page.send("HeapProfiler.collectGarbage");
      heap = (await page.send("Runtime.getHeapUsage")).usedSize / 2 ** 20;
    }
    console.log(`${String(total).padStart(6)}  ${median(open).toFixed(0).padStart(10)}  ${median(asked).toFixed(0).padStart(15)}  ${String(cards).padStart(5)}  ${String(nodes).padStart(9)}  ${heap.toFixed(1).padStart(12)}`);
  }
} finally {
  await session.stop();
}
