// The built pages served like the program serves them, opened in Debian's Chromium with the
// fake bridge in every page. Registers the file's hooks; `pages.page` is a fresh page per test.
import { before, after, beforeEach, afterEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const iconSvg = join(ui, "../config/icons/quillory.svg");
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

export function usePages() {
  const pages = { origin: "", page: null, browser: null };
  let dist;
  let server;

  before(async () => {
    dist = mkdtempSync(join(tmpdir(), "quillory-pages-"));
    // The logo and favicon rendered from the icon's SVG, as the program's build does.
    const publicDir = join(dist, "public");
    mkdirSync(publicDir);
    for (const [name, size] of [["quillory_logo_1024_square.png", 1024], ["favicon.png", 32]]) {
      execFileSync("rsvg-convert", ["-w", String(size), "-h", String(size), iconSvg, "-o", join(publicDir, name)]);
    }
    const out = join(dist, "pages");
    // Vite on the Node.js running the tests, whichever that is (npm's own may need a newer one).
    execFileSync(process.execPath, [join(ui, "node_modules/vite/bin/vite.js"), "build", "--outDir", out, "--logLevel", "error"], {
      cwd: ui,
      // With the pseudo-languages, which only test builds have.
      env: { ...process.env, QUILLORY_UI_OUT_DIR: out, QUILLORY_PUBLIC_DIR: publicDir, QUILLORY_PSEUDO_LANGUAGES: "1" },
      stdio: "inherit",
    });
    // Like the program's asset server: a path that is no file answers index.html.
    server = createServer((request, response) => {
      const path = new URL(request.url, "http://x").pathname;
      const file = join(dist, "pages", path);
      const found = path !== "/" && existsSync(file) ? file : join(dist, "pages", "index.html");
      response.setHeader("Content-Type", types[extname(found)] ?? "application/octet-stream");
      response.end(readFileSync(found));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    pages.origin = `http://127.0.0.1:${server.address().port}`;
    pages.browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
    });
  });

  after(async () => {
    await pages.browser?.close();
    server?.close();
    if (dist) rmSync(dist, { recursive: true, force: true });
  });

  beforeEach(async () => {
    pages.page = await pages.browser.newPage();
    await pages.page.addInitScript({ path: join(ui, "tests", "fake-bridge.js") });
    // What the pages write to the console, for the tests that check it.
    pages.console = [];
    pages.page.on("console", (message) => pages.console.push(message.text()));
  });

  afterEach(() => pages.page?.close());

  /** The arguments of every call of one command so far. */
  pages.calls = (name) => pages.page.evaluate((n) => window.__calls.filter((c) => c.name === n).map((c) => c.args), name);
  /** The texts of the toasts on screen. */
  pages.toasts = () => pages.page.locator(".Toastify__toast").allTextContents();
  return pages;
}

/**
 * Resolves once every opening animation or transition on the page (a dialog's, a toast's: under
 * a second) has reached its end. Those that run for ever (a spinner), are paused, or are a
 * timer drawn as one (a toast's countdown bar) are not waited for.
 */
export function animationsSettled(page) {
  return page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.playState === "running" && (a.effect?.getComputedTiming().endTime ?? Infinity) <= 1000)
    .map((a) => a.finished.catch(() => {}))));
}

/**
 * Emits the program's event `name` once the page handles it: an event fired before the page has
 * subscribed would be lost, as the program would keep it rather than send it.
 */
export async function emitWhenHeard(page, name, payload = null) {
  await page.waitForFunction((event) => window.__listening.has(event), name);
  await page.evaluate(([event, value]) => window.__emit(event, value), [name, payload]);
}

/**
 * Resolves with what `read()` answers once it deep-equals `expected` (or, when `expected` is a
 * function, once that accepts it), reading again after each answer that does not, for up to
 * `ms`; then fails as assert would, with the last answer. For whatever a page changes some
 * moment after an action: a field's value, a text, a count, a call the fake bridge recorded,
 * a console message.
 */
export async function eventually(read, expected, message, ms = 10000) {
  const deadline = Date.now() + ms;
  for (let pause = 0; ; pause = Math.min(2 * pause || 10, 200)) {
    const value = await read();
    try {
      if (typeof expected === "function") assert.ok(expected(value), message ?? `not accepted: ${JSON.stringify(value)}`);
      else assert.deepEqual(value, expected, message);
      return value;
    } catch (error) {
      if (Date.now() >= deadline) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, pause));
  }
}

/** The value of a field once it holds `expected`. */
export const hasValue = (locator, expected, message) => eventually(() => locator.inputValue(), expected, message);

/**
 * Resolves once the page has drawn a frame after every task before this one: a change those
 * tasks would have made on screen (a toast, a dialog) is in the page by then. For showing that
 * something did not happen, after the event that would have made it.
 */
export function drawn(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}
