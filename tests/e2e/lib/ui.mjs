// Drives a page of the program like a user: real mouse clicks and typed text through the
// debugging protocol's input events, elements found by what the user reads on them.
import { until } from "./desktop.mjs";

// Installed in the page on first use. Only elements on screen count: closed dialogs stay in
// the page but take no room, and a page waiting for its language is there but hidden, where a
// click would go through it.
const helpers = `window.__e2e ??= {
  shown(e) { return e.getClientRects().length > 0 && getComputedStyle(e).visibility === "visible"; },
  name(e) { return (e.getAttribute("aria-label") ?? e.textContent).trim(); },
  find(selector, text) {
    return [...document.querySelectorAll(selector)].find((e) => this.shown(e) && (text === undefined || this.name(e) === text)) ?? null;
  },
  field(label) {
    const legend = [...document.querySelectorAll("legend")].find((l) => this.shown(l) && l.textContent.trim() === label);
    return legend?.parentElement.querySelector("input") ?? document.querySelector('input[placeholder="' + label + '"]');
  },
  centre(e) {
    if (!e) return null;
    e.scrollIntoView({ block: "center", inline: "center" });
    const r = e.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  },
}; true`;

export class Ui {
  constructor(page) {
    this.page = page;
  }

  async js(expression) {
    await this.page.evaluate(helpers);
    return this.page.evaluate(expression);
  }

  // The centre of the element `where` finds, once it is on screen.
  #point(where, what) {
    return until(() => this.js(`__e2e.centre(${where})`), what);
  }

  async #clickAt(where, what) {
    const point = await this.#point(where, what);
    for (const type of ["mousePressed", "mouseReleased"]) {
      await this.page.send("Input.dispatchMouseEvent", { type, x: point.x, y: point.y, button: "left", clickCount: 1 });
    }
  }

  #find(selector, text) {
    return `__e2e.find(${JSON.stringify(selector)}, ${JSON.stringify(text)})`;
  }

  /** Rests the pointer on the element matching selector whose text is `text`. */
  async hover(selector, text) {
    const point = await this.#point(this.#find(selector, text), `${selector} "${text}"`);
    await this.page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: point.x, y: point.y });
  }

  /** Clicks the element matching selector whose text (or accessible name) is `text`. */
  click(selector, text) {
    return this.#clickAt(this.#find(selector, text), `${selector} "${text}"`);
  }

  /** Replaces the text of the field with that label (or placeholder) by typing. */
  async fill(label, text) {
    await this.#clickAt(`__e2e.field(${JSON.stringify(label)})`, `the field ${label}`);
    await this.js(`__e2e.field(${JSON.stringify(label)}).select(), true`);
    await this.key("Backspace", 8);
    if (text) await this.page.send("Input.insertText", { text });
  }

  value(label) {
    return this.js(`__e2e.field(${JSON.stringify(label)}).value`);
  }

  /**
   * Resolves once the page's opening animations (a dialog's, a toast's) have ended and a frame
   * has been drawn since: what is on screen then is what the page settled on. Those that run
   * for ever, or are a toast's countdown, are not waited for.
   */
  drawn() {
    return this.page.evaluate(`Promise.all(document.getAnimations()
      .filter((a) => a.playState === "running" && (a.effect?.getComputedTiming().endTime ?? Infinity) <= 1000)
      .map((a) => a.finished.catch(() => {})))
      .then(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))))`);
  }

  async key(key, code, text) {
    await this.page.send("Input.dispatchKeyEvent", { type: "keyDown", key, code: key, windowsVirtualKeyCode: code, text });
    await this.page.send("Input.dispatchKeyEvent", { type: "keyUp", key, code: key, windowsVirtualKeyCode: code });
  }

  enter() {
    return this.key("Enter", 13, "\r");
  }

  /** Resolves once the page shows `text` somewhere. */
  seeText(text, ms) {
    return until(() => this.js(`document.body.innerText.includes(${JSON.stringify(text)})`), `the text "${text}"`, ms);
  }

  async gone(text) {
    return until(async () => !(await this.js(`document.body.innerText.includes(${JSON.stringify(text)})`)), `"${text}" to go`);
  }

  /** Reloads the page and resumes recording calls once the new page can talk to the core. */
  async reload() {
    // The old document answers until the new one replaces it: wait for the mark to be gone.
    await this.page.evaluate(`window.__beforeReload = true; location.reload(); true`);
    await until(() => this.page.evaluate("!window.__beforeReload && !!window.__QUILLORY__"), "the reloaded page");
    await this.recordCalls();
  }

  path() {
    return this.page.evaluate("location.pathname");
  }

  /** The word-book table's rows as [word, meaning]. */
  rows() {
    return this.js(`[...document.querySelectorAll("tbody tr:not([aria-hidden]):not([data-loading])")].map((r) => [...r.cells].slice(0, 2).map((c) => c.textContent))`);
  }

  /** Every row of the word book, scrolled through: only the rows near the screen are in the page. */
  allRows() {
    return this.js(`(async () => {
      const seen = new Map();
      for (let y = 0; ; y += window.innerHeight / 2) {
        window.scrollTo(0, y);
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        // Rows whose part of the list is still on its way.
        while (document.querySelector("tbody tr[data-loading]")) {
          await new Promise((done) => setTimeout(done, 10));
        }
        for (const r of document.querySelectorAll("tbody tr[data-index]")) {
          seen.set(Number(r.dataset.index), [...r.cells].slice(0, 2).map((c) => c.textContent));
        }
        if (window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1) break;
      }
      window.scrollTo(0, 0);
      // Back at the top, with the top rows in the page again.
      while (!document.querySelector('tbody tr[data-index="0"]')) {
        await new Promise((done) => requestAnimationFrame(done));
      }
      return [...seen.entries()].sort((a, b) => a[0] - b[0]).map((entry) => entry[1]);
    })()`);
  }

  /** Every call the page sends to the core from now on, as [name, args] (read by calls()). */
  async recordCalls() {
    // The web channel's transport carries every call; reading it leaves the page untouched.
    await this.page.evaluate(`(() => {
      window.__sent = [];
      const transport = window.qt.webChannelTransport;
      if (transport.__recording) return true;
      const send = transport.send.bind(transport);
      transport.send = (message) => {
        const data = JSON.parse(message);
        if (data.object === "bridge" && Array.isArray(data.args) && data.args.length === 3) {
          window.__sent.push([data.args[1], JSON.parse(data.args[2])]);
        }
        send(message);
      };
      transport.__recording = true;
      return true;
    })()`);
  }

  async calls(name) {
    return (await this.page.evaluate("window.__sent")).filter(([n]) => n === name).map(([, args]) => args);
  }
}
