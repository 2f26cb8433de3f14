// A small Chrome DevTools Protocol client: enough to evaluate script in a page of the
// program's web view and wait for its answer.
import WebSocket from "ws";

export class Page {
  #ws;
  #nextId = 1;
  #pending = new Map();
  /** Events of the protocol the page sent, oldest first (e.g. Page.fileChooserOpened). */
  events = [];

  constructor(ws) {
    this.#ws = ws;
    ws.on("message", (data) => {
      const message = JSON.parse(data.toString());
      if (message.method) {
        this.events.push(message);
        return;
      }
      const call = this.#pending.get(message.id);
      if (!call) return;
      this.#pending.delete(message.id);
      if (message.error) call.reject(new Error(`${message.error.message}`));
      else call.resolve(message.result);
    });
    ws.on("close", () => {
      for (const call of this.#pending.values()) call.reject(new Error("page connection closed"));
      this.#pending.clear();
    });
  }

  static async connect(url) {
    const ws = new WebSocket(url, { perMessageDeflate: false });
    await new Promise((resolve, reject) => {
      ws.once("open", resolve);
      ws.once("error", reject);
    });
    return new Page(ws);
  }

  /** A call of the protocol; one that has no answer within `ms` fails instead of waiting for ever. */
  send(method, params = {}, ms = 30000) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#pending.delete(id);
        const what = params.expression?.split("\n")[0] ?? "";
        reject(new Error(`no answer within ${ms} ms to ${method} ${what}`.trim()));
      }, ms);
      const settle = (done) => (value) => {
        clearTimeout(timer);
        done(value);
      };
      this.#pending.set(id, { resolve: settle(resolve), reject: settle(reject) });
      this.#ws.send(JSON.stringify({ id, method, params }));
    });
  }

  /** The value of an expression (awaited when it is a promise); throws what it throws. */
  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      const thrown = result.exceptionDetails.exception;
      const error = new Error(thrown?.description ?? result.exceptionDetails.text);
      error.value = thrown?.value;
      throw error;
    }
    return result.result.value;
  }

  /** A command of the core through the page's bridge: { ok, value }. */
  async invoke(name, args = {}) {
    const expression = `window.__QUILLORY__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})
      .then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))`;
    return this.evaluate(expression);
  }

  /** One of the shell's own page operations: { ok, value }. */
  async shell(operation, ...args) {
    const expression = `window.__QUILLORY__.shell[${JSON.stringify(operation)}](...${JSON.stringify(args)})
      .then((value) => ({ ok: true, value: value ?? null }), (value) => ({ ok: false, value }))`;
    return this.evaluate(expression);
  }

  close() {
    this.#ws.close();
  }
}

/** The page targets the debugging port lists. */
export async function targets(port) {
  const response = await fetch(`http://127.0.0.1:${port}/json/list`);
  return response.json();
}
