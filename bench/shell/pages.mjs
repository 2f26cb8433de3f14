// How quickly the word book shows a topic of many words in the program's own engine: opening
// it, a search and a sort, for topics of growing size. Prints figures; asserts nothing.
import { Session } from "../../tests/e2e/lib/desktop.mjs";

const sizes = (process.env.QUILLORY_PAGE_SIZES ?? "100,1000,10000").split(",").map(Number);
const runs = Number(process.env.QUILLORY_PAGE_RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// In the page: run `act`, then wait for the table to hold `rows` rows whose first word is
// `first`, and for the frame that shows them. Milliseconds from the action to that frame.
const timed = (act, rows, first) => `(async () => {
  const done = () => {
    const r = document.querySelectorAll("tbody tr");
    return r.length === ${rows} && (${JSON.stringify(first)} === null || r[0]?.cells[0].textContent === ${JSON.stringify(first)});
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
  console.log("words  open (ms)  search, less the 300 ms wait (ms)  sort (ms)  DOM nodes");
  for (const size of sizes) {
    // Words "w00000".., meanings in the opposite order, so sorting by meaning reverses the list.
    await page.evaluate(`(async () => {
      for (let i = ${stored}; i < ${size}; i += 200) {
        await Promise.all(Array.from({ length: Math.min(200, ${size} - i) }, (_, k) => {
          const n = String(i + k).padStart(5, "0");
          const m = String(99999 - i - k).padStart(5, "0");
          return window.__QUILLORY__.invoke("add_word", { word: "w" + n, meaning: "m" + m, topic: "big" });
        }));
      }
    })()`);
    stored = size;
    const open = [];
    const search = [];
    const sort = [];
    let nodes = 0;
    for (let i = 0; i < runs; i += 1) {
      // Through another route, so the topic list is read again.
      for (const path of ["/settings", "/"]) {
        await page.evaluate(`history.pushState(null, "", "${path}"); dispatchEvent(new PopStateEvent("popstate")); true`);
      }
      await page.evaluate(`new Promise((resolve) => { const check = () => document.querySelector('a[href="/wordbook/1"]') ? resolve() : setTimeout(check, 10); check(); })`);
      open.push(await page.evaluate(timed(`document.querySelector('a[href="/wordbook/1"]').click()`, size, "w00000")));
      nodes = await page.evaluate("document.getElementsByTagName('*').length");
      const box = `document.querySelector('input[placeholder="Search words..."]')`;
      const type = (text) => `(() => { const box = ${box}; Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, ${JSON.stringify(text)}); box.dispatchEvent(new Event("input", { bubbles: true })); })()`;
      search.push((await page.evaluate(timed(type("w00001"), 1, "w00001"))) - 300);
      await page.evaluate(timed(type(""), size, "w00000"));
      const meaning = `[...document.querySelectorAll("th button")].find((b) => b.textContent.startsWith("Meaning")).click()`;
      sort.push(await page.evaluate(timed(meaning, size, `w${String(size - 1).padStart(5, "0")}`)));
    }
    console.log(`${String(size).padStart(5)}  ${median(open).toFixed(0).padStart(9)}  ${median(search).toFixed(0).padStart(34)}  ${median(sort).toFixed(0).padStart(9)}  ${nodes}`);
  }
} finally {
  await session.stop();
}
