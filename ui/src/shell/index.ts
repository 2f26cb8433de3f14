// The pages' one way into the program: commands of the core, events from it, and the
// shell's own window and link operations. The program injects Qt's web channel script
// into every page of its own; nothing here works in a plain browser.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface ShellEvent<T = Json> {
  event: string;
  payload: T;
}

export type EventHandler<T = Json> = (event: ShellEvent<T>) => void;
export type Unlisten = () => void;

/** Options of a window the page creates, e.g. the About window. */
export interface WindowOptions {
  url: string;
  title: string;
  width: number;
  height: number;
  resizable?: boolean;
  center?: boolean;
}

interface Bridge {
  invoke(id: number, name: string, args: string): void;
  shell(id: number, operation: string, args: string): void;
  /** Tells the program that the page handles `event`, so an event kept for it can come. */
  listening?(event: string): void;
  answered: Signal<[number, boolean, string]>;
  event: Signal<[string, string]>;
}

interface Signal<A extends unknown[]> {
  connect(handler: (...args: A) => void): void;
}

declare global {
  interface Window {
    QWebChannel?: new (transport: unknown, ready: (channel: { objects: { bridge: Bridge } }) => void) => unknown;
    qt?: { webChannelTransport: unknown };
    __QUILLORY__?: {
      invoke: typeof invoke;
      listen: typeof listen;
      shell: { windowExists: typeof windowExists; focusWindow: typeof focusWindow; createWindow: typeof createWindow;
               closeCurrentWindow: typeof closeCurrentWindow; openUrl: typeof openUrl;
               systemColorScheme: typeof systemColorScheme; quitApp: typeof quitApp };
    };
  }
}

interface Pending {
  resolve: (value: Json) => void;
  reject: (reason: unknown) => void;
}

const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<EventHandler>>();
let nextId = 1;

const bridge: Promise<Bridge> = new Promise((resolve, reject) => {
  if (!window.QWebChannel || !window.qt) {
    reject("the page is not running inside Quillory");
    return;
  }
  new window.QWebChannel(window.qt.webChannelTransport, (channel) => {
    const b = channel.objects.bridge;
    b.answered.connect((id, ok, json) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const value = JSON.parse(json) as Json;
      if (ok) call.resolve(value);
      else call.reject(value);
    });
    b.event.connect((name, payload) => {
      for (const handler of handlers.get(name) ?? []) {
        handler({ event: name, payload: JSON.parse(payload) as Json });
      }
    });
    resolve(b);
  });
});

// Outside the program every call rejects; merely loading this module is no error.
bridge.catch(() => undefined);

function call(send: (b: Bridge, id: number) => void): Promise<Json> {
  return bridge.then(
    (b) =>
      new Promise<Json>((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        send(b, id);
      }),
  );
}

/**
 * The longest argument text any command takes (an import's two lists of 64 MiB and the rest):
 * a longer call is refused here, before it is written out and copied into the window program.
 */
export const maxArgsBytes = 2 * 64 * 1024 * 1024 + 1024 * 1024;

/** At least the length of the JSON text of `value`, found without writing it; stops past `bound`. */
function textLengthAtLeast(value: unknown, bound: number): number {
  let length = 0;
  const stack: unknown[] = [value];
  while (stack.length > 0 && length <= bound) {
    const next = stack.pop();
    if (typeof next === "string") length += next.length + 2;
    else if (Array.isArray(next)) { length += next.length + 1; stack.push(...next); }
    else if (next !== null && typeof next === "object") {
      for (const [key, inner] of Object.entries(next)) { length += key.length + 4; stack.push(inner); }
    } else length += 1;
  }
  return length;
}

/** The core's text when another program holds the word book: the main page says so meanwhile. */
export const bookHeldText = "Another program is using the word book; nothing was changed. Try again in a moment.";
const heldListeners = new Set<() => void>();

/** Calls `handler` whenever a command finds the word book held; answers a function to stop. */
export function onBookHeld(handler: () => void): () => void {
  heldListeners.add(handler);
  return () => heldListeners.delete(handler);
}

/** Runs a command of the core; rejects with the core's error text. */
export function invoke<T = Json>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  // Each UTF-16 unit is at least one byte of the text the core reads.
  if (textLengthAtLeast(args, maxArgsBytes) > maxArgsBytes) {
    return Promise.reject(`${name}: the arguments are too large`);
  }
  const text = JSON.stringify(args);
  if (text.length > maxArgsBytes) return Promise.reject(`${name}: the arguments are too large`);
  return (call((b, id) => b.invoke(id, name, text)) as Promise<T>).catch((error: unknown) => {
    if (error === bookHeldText) for (const heard of heldListeners) heard();
    throw error;
  });
}

/** Calls handler for every event of that name until the returned function is called. */
export function listen<T = Json>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return bridge.then((b) => {
    const set = handlers.get(event) ?? new Set<EventHandler>();
    handlers.set(event, set);
    const h = handler as EventHandler;
    set.add(h);
    b.listening?.(event);
    return () => {
      set.delete(h);
    };
  });
}

function shell(operation: string, args: Record<string, unknown> = {}): Promise<Json> {
  return call((b, id) => b.shell(id, operation, JSON.stringify(args)));
}

/** Whether a window with this label is open. */
export const windowExists = (label: string) => shell("window_exists", { label }) as Promise<boolean>;
export const focusWindow = (label: string) => shell("focus_window", { label }).then(() => undefined);
export const createWindow = (label: string, options: WindowOptions) =>
  shell("create_window", { label, ...options }).then(() => undefined);
export const closeCurrentWindow = () => shell("close_window").then(() => undefined);
/** The desktop's colour scheme, or null when the platform cannot tell. */
export const systemColorScheme = () => shell("color_scheme") as Promise<"light" | "dark" | null>;
/** Opens a mailto:, tel:, http: or https: address in the user's browser. */
export const openUrl = (url: string) => shell("open_url", { url }).then(() => undefined);
/** Ends the program, as the tray menu's Quit does; the page goes with it. */
export const quitApp = () => shell("quit_app").then(() => undefined);

// For tests and tools driving the pages from outside.
window.__QUILLORY__ = {
  invoke,
  listen,
  shell: { windowExists, focusWindow, createWindow, closeCurrentWindow, openUrl, systemColorScheme, quitApp },
};
