// A private desktop for the program: a virtual display with a tray, its own D-Bus
// session with a notification server, and helpers to launch and poke the program.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { Page, targets } from "./cdp.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const program = process.env.QUILLORY_BIN;
// The same program reading its account server, CA and minute from the environment.
export const testProgram = process.env.QUILLORY_E2E_BIN;
const recorder = process.env.QUILLORY_NOTIFICATION_RECORDER;
const busConfig = join(here, "../../support/session-bus.conf");
const accountServer = join(here, "../../support/account_server.py");
const makeTestCa = join(here, "../../support/make_test_ca.sh");

/** Resolves once predicate() is truthy; fails after `ms`. */
export async function until(predicate, what, ms = 20000, every = 100) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

function firstLine(child) {
  return new Promise((resolve, reject) => {
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      const end = buffer.indexOf("\n");
      if (end >= 0) resolve(buffer.slice(0, end).trim());
    });
    child.once("exit", (code) => reject(new Error(`${child.spawnfile} ended with ${code}`)));
  });
}

export function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Session {
  children = [];
  notifications = [];

  static async start() {
    const session = new Session();
    session.root = mkdtempSync(join(tmpdir(), "quillory-e2e-"));
    // The display number comes back on a pipe, so parallel runs never collide.
    const xvfb = session.#spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"]);
    session.display = `:${await firstLine(xvfb)}`;
    const bus = session.#spawn("dbus-daemon", ["--nofork", "--print-address=1", `--config-file=${busConfig}`]);
    session.bus = await firstLine(bus);
    // The Secret Service the program keeps its tokens in, unlocked with an empty password
    // (the newline on its standard input).
    const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
      env: session.env({ XDG_RUNTIME_DIR: session.root, XDG_DATA_HOME: join(session.root, "keyring") }),
      stdio: ["pipe", "ignore", "ignore"],
    });
    keyring.stdin.end("\n");
    session.children.push(keyring);
    await until(() => session.#owned("org.freedesktop.secrets"), "the Secret Service");
    const server = session.#spawn(recorder, ["body"]);
    server.stdout.on("data", (chunk) => {
      for (const line of chunk.toString().split("\n")) {
        if (line.startsWith("{")) session.notifications.push(JSON.parse(line));
      }
    });
    const trayer = session.#spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "pixel",
      "--width", "120", "--height", "24", "--SetDockType", "false"]);
    let trayerSaid = "";
    trayer.stderr.on("data", (chunk) => (trayerSaid += chunk));
    await until(() => session.#trayerReady(), "the tray").catch((error) => {
      throw new Error(`${error.message} on ${session.display}: ${trayerSaid}`);
    });
    return session;
  }

  /**
   * The scripted HTTPS account server on 127.0.0.1, with a certificate from a CA made for
   * this session; programs launched afterwards trust that CA and talk to it.
   */
  async startAccountServer() {
    const dir = join(this.root, "account");
    mkdirSync(dir);
    execFileSync(makeTestCa, [dir, "e2e"], { stdio: "ignore" });
    this.account = { dir, script: join(dir, "script.json"), log: join(dir, "requests.log"), ca: join(dir, "e2e-ca.pem") };
    this.answer({});
    writeFileSync(this.account.log, "");
    this.#spawn("/usr/bin/python3", [accountServer, "--cert", join(dir, "e2e-server.pem"), "--key", join(dir, "e2e-server.key"),
      "--script", this.account.script, "--log", this.account.log, "--port-file", join(dir, "port")]);
    await until(() => existsSync(join(dir, "port")), "the account server");
    this.account.url = `https://127.0.0.1:${readFileSync(join(dir, "port"), "utf8")}/api/v1`;
  }

  /** What the account server answers from now on: path below /api/v1 -> { status, body, ... }. */
  answer(table) {
    const script = Object.fromEntries(Object.entries(table).map(([path, answer]) => [`/api/v1${path}`, answer]));
    writeFileSync(this.account.script, JSON.stringify(script));
  }

  /** The requests the account server has seen: { method, path, headers, body }. */
  accountRequests() {
    return readFileSync(this.account.log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  }

  #spawn(command, args) {
    const child = spawn(command, args, { env: this.env(), stdio: ["ignore", "pipe", "pipe"] });
    child.stderr.on("data", () => {});
    this.children.push(child);
    return child;
  }

  #owned(name) {
    try {
      this.x(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.GetNameOwner", `string:${name}`]);
      return true;
    } catch {
      return false;
    }
  }

  #trayerReady() {
    try {
      return this.x(["xwininfo", "-root", "-tree"]).includes('"panel"');
    } catch {
      return false;
    }
  }

  env(extra = {}) {
    return {
      PATH: process.env.PATH,
      HOME: this.root,
      TMPDIR: this.root,
      ...(this.display ? { DISPLAY: this.display } : {}),
      ...(this.bus ? { DBUS_SESSION_BUS_ADDRESS: this.bus } : {}),
      ...extra,
    };
  }

  x(command) {
    return execFileSync(command[0], command.slice(1), { env: this.env(), encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  }

  /** Starts the program with its own data home; resolves once its debugging port answers. */
  async launch({ dataHome = join(this.root, "data"), waitForPage = true, command = program, minuteMs } = {}) {
    const port = await freePort();
    const env = this.env({
      ...(this.account ? { QUILLORY_TEST_ACCOUNT_SERVER: this.account.url, QUILLORY_TEST_CA_FILE: this.account.ca } : {}),
      ...(minuteMs ? { QUILLORY_TEST_MINUTE_MS: String(minuteMs) } : {}),
      XDG_DATA_HOME: dataHome,
      XDG_RUNTIME_DIR: this.root,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu",
      ...(process.getuid() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: "1" } : {}),
    });
    const run = { port, stderr: "", exit: null, started: performance.now() };
    const child = spawn(command, [], { env, stdio: ["ignore", "pipe", "pipe"] });
    run.child = child;
    child.stderr.on("data", (chunk) => (run.stderr += chunk));
    run.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve((run.exit = { code, signal }))));
    this.children.push(child);
    if (waitForPage) run.main = await this.page(run, (url) => url === "quillory://app/");
    return run;
  }

  /** A page of the running program whose address passes `match`, once it can talk to the core. */
  async page(run, match, ready = "!!window.__QUILLORY__") {
    const target = await until(async () => {
      if (run.exit) throw new Error(`the program ended: ${JSON.stringify(run.exit)} ${run.stderr}`);
      try {
        return (await targets(run.port)).find((t) => t.type === "page" && match(t.url));
      } catch {
        return undefined;
      }
    }, "a page of the program");
    const page = await Page.connect(target.webSocketDebuggerUrl);
    await until(() => page.evaluate(ready).catch(() => false), "the page's bridge");
    return page;
  }

  /** X windows of the program: the title line of each, with its id and geometry. */
  windows() {
    return this.x(["xwininfo", "-root", "-tree"])
      .split("\n")
      .filter((line) => line.includes('("quillory" "quillory")'));
  }

  windowId(title) {
    const line = this.x(["xwininfo", "-root", "-tree"]).split("\n").find((l) => l.includes(`"${title}": ("`));
    return line?.trim().split(" ")[0];
  }

  isViewable(title) {
    const id = this.windowId(title);
    return !!id && this.x(["xwininfo", "-id", id]).includes("Map State: IsViewable");
  }

  /** Absolute geometry of the program's icons docked in the tray panel. */
  trayIcons() {
    return this.windows()
      .map((line) => line.match(/"quillory": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/))
      .filter(Boolean)
      .map(([, w, h, x, y]) => ({ x: Number(x), y: Number(y), w: Number(w), h: Number(h) }))
      .filter((icon) => icon.w <= 64 && icon.h <= 64);
  }

  click(x, y, button = 1) {
    this.x(["xdotool", "mousemove", String(x), String(y), "click", String(button)]);
  }

  key(...keys) {
    this.x(["xdotool", "key", ...keys]);
  }

  closeWindow(title) {
    this.x(["/usr/bin/python3", join(here, "close_window.py"), this.windowId(title)]);
  }

  screenshot(file, title) {
    const args = ["/usr/bin/python3", join(here, "screenshot.py"), file];
    if (title) {
      const info = this.x(["xwininfo", "-id", this.windowId(title)]);
      const n = (key) => Number(info.match(new RegExp(`${key}:\\s+(-?\\d+)`))[1]);
      args.push([n("Absolute upper-left X"), n("Absolute upper-left Y"), n("Width"), n("Height")].join(","));
    }
    this.x(args);
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    }
    await sleep(200);
    rmSync(this.root, { recursive: true, force: true });
  }
}
