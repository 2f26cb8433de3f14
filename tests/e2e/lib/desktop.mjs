// A private desktop for the program: a virtual display with a tray, its own D-Bus
// session with a notification server, and helpers to launch and poke the program.
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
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

/** Thrown from a predicate of `until` to end the wait at once instead of trying again. */
export class GiveUp extends Error {}

/**
 * Resolves once predicate() is truthy; fails after `ms`. A predicate that throws has not
 * come true yet (a window can vanish while the desktop is queried): only the time limit
 * ends the wait, naming what it waited for and the last error, unless the error is a GiveUp.
 */
export async function until(predicate, what, ms = 20000, every = 100) {
  const deadline = Date.now() + ms;
  let lastError;
  for (;;) {
    try {
      // A predicate that itself never settles must not outlast the wait.
      const value = await within(Promise.resolve().then(predicate), what, Math.max(deadline - Date.now(), every));
      if (value) return value;
    } catch (error) {
      if (error instanceof GiveUp) throw error;
      lastError = error;
    }
    if (Date.now() > deadline) {
      const last = lastError ? `; last error: ${lastError.message.split("\n")[0]}` : "";
      throw new Error(`timed out after ${ms} ms waiting for ${what}${last}`);
    }
    await sleep(every);
  }
}

/**
 * Resolves with what read() answers once it deep-equals `expected` (or, when `expected` is a
 * function, once that accepts it); fails after `ms` naming `what` and the last answer. For what
 * the page or the program changes some moment after an action.
 */
export async function settles(read, expected, what, ms = 20000) {
  const accepts = typeof expected === "function" ? expected : (value) => isDeepStrictEqual(value, expected);
  let last;
  try {
    return await until(async () => {
      last = await read();
      return accepts(last) ? { value: last } : null;
    }, what, ms).then((found) => found.value);
  } catch (error) {
    error.message += `; last read ${JSON.stringify(last)}`;
    throw error;
  }
}

/** `promise`, or a failure naming `what` when it has not settled within `ms`. */
function within(promise, what, ms) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// The child's first line; everything it says stays readable as child.output.
function firstLine(child) {
  return new Promise((resolve, reject) => {
    child.output = "";
    child.stdout.on("data", (chunk) => {
      child.output += chunk;
      const end = child.output.indexOf("\n");
      if (end >= 0) resolve(child.output.slice(0, end).trim());
    });
    child.once("exit", (code) => reject(new Error(`${child.spawnfile} ended with ${code}`)));
    child.once("error", reject);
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

// Every session of this test file, so that the file's time limit can stop them all.
const sessions = new Set();
const fileLimitMinutes = Number(process.env.QUILLORY_E2E_FILE_MINUTES ?? 10);
// A test file that runs past its limit has hung somewhere no wait of its own covers: stop its
// desktops and end the file, so a broken environment costs minutes, not the CI run.
setTimeout(() => {
  console.error(`end-to-end: this test file ran past ${fileLimitMinutes} minutes; stopping its desktops`);
  for (const session of sessions) session.kill();
  process.exit(1);
}, fileLimitMinutes * 60000).unref();

/** Every process below pid, pid included: [{ pid, name }] (the name as the kernel keeps it). */
export function processTree(pid) {
  const parents = new Map();
  const names = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      names.set(Number(entry), stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")));
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) {
    for (const [child, parent] of parents) if (parent === all[i]) all.push(child);
  }
  return all.map((p) => ({ pid: p, name: names.get(p) ?? "" }));
}

/** Whether a process lives: a zombie, waiting for whoever reaps it, does not. */
export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

function executable(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return "";
  }
}

/**
 * The window process of a run and its web engine's helpers, if any run. A fetch helper making
 * one request to the account server is none of them, nor is one just being started (still the
 * program's own image).
 */
export function windowProcesses(run) {
  const own = executable(run.child.pid);
  return processTree(run.child.pid).filter((p) => {
    if (p.pid === run.child.pid || !alive(p.pid)) return false;
    const image = executable(p.pid);
    return image !== own && !isFetchHelper(image);
  });
}

/** The window program's own process of a run (not its web engine's helpers), if one runs. */
export function windowProcess(run) {
  return windowProcesses(run).find((p) => p.name.startsWith("quillory-window"));
}

const isFetchHelper = (image) => image.endsWith("/quillory-fetch");

/** The fetch helpers of a run, each making one request to the account server. */
export function fetchHelpers(run) {
  return processTree(run.child.pid).filter((p) => alive(p.pid) && isFetchHelper(executable(p.pid)));
}

/** Ends a child: politely first, so that Xvfb releases its display's socket. */
async function end(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  try {
    await within(child.ended, "the end", 5000);
  } catch {
    child.kill("SIGKILL");
    await child.ended;
  }
}

export class Session {
  children = [];
  notifications = [];
  closed = [];

  /**
   * A private desktop; fails within a minute naming the step that failed, leaving nothing running.
   * `tray`: "trayer" (an XEmbed tray), or "none" for a desktop that shows no tray icons until a
   * test starts one. `wayland`: a headless Weston in place of the X display, without a tray.
   * `notifications`: "recorder" (the tests' own server, which acts as told), "xfce4-notifyd"
   * (Xfce's, whose bubbles are clicked as a user would), "dunst", "lxqt-notificationd" (what the
   * program sends these is read off the bus), or "none" (no server on the bus).
   */
  static async start({ tray = "trayer", wayland = false, notifications = "recorder" } = {}) {
    const session = new Session();
    session.notificationKind = notifications;
    sessions.add(session);
    session.root = mkdtempSync(join(tmpdir(), "quillory-e2e-"));
    try {
      await session.#startDesktop({ tray: wayland ? "none" : tray, wayland });
    } catch (error) {
      await session.stop();
      throw error;
    }
    return session;
  }

  async #step(what, action) {
    try {
      return await within(action(), what, 15000);
    } catch (error) {
      throw new Error(`starting the desktop failed at ${what}: ${error.message}`);
    }
  }

  async #startDesktop({ tray, wayland }) {
    if (wayland) {
      await this.#step("the Wayland compositor", () => this.#startWeston());
    } else {
      await this.#startXvfb();
    }
    await this.#startServices();
    if (tray === "trayer") await this.startTrayer();
  }

  async #startWeston() {
    // Weston makes its socket in the runtime folder; the program's windows reach it there.
    this.wayland = "wayland-quillory";
    const weston = (this.weston = this.#spawn("weston", ["--backend=headless-backend.so", `--socket=${this.wayland}`,
      "--width=1280", "--height=800", "--idle-time=0", "--no-config"]));
    let westonSaid = "";
    weston.stderr.on("data", (chunk) => (westonSaid += chunk));
    return this.#untilFrom(weston, () => existsSync(join(this.root, this.wayland)), "its socket").catch((error) => {
      throw new Error(`${error.message}: ${westonSaid}`);
    });
  }

  async #startXvfb() {
    this.display = await this.#newDisplay();
  }

  #newDisplay() {
    // The display number comes back on a pipe, so parallel runs never collide.
    return this.#step("the virtual display", () => {
      // Without -noreset the server resets whenever its last client leaves, and a client that
      // connects meanwhile (the tray, just after a query of the window tree) is turned away.
      const xvfb = this.#spawn("Xvfb", ["-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"]);
      this.xvfb ??= xvfb;
      return firstLine(xvfb).then((number) => `:${number}`);
    });
  }

  async #startServices() {
    this.bus = await this.#step("the session bus", () =>
      firstLine(this.#spawn("dbus-daemon", ["--nofork", "--print-address=1", `--config-file=${busConfig}`])));
    await this.#step("the Secret Service", () => {
      // The Secret Service the program keeps its tokens in, unlocked with an empty password
      // (the newline on its standard input).
      const keyring = this.#track(spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
        env: this.env({ XDG_RUNTIME_DIR: this.root, XDG_DATA_HOME: join(this.root, "keyring") }),
        stdio: ["pipe", "ignore", "ignore"],
      }));
      keyring.stdin.end("\n");
      return this.#untilFrom(keyring, () => this.#owned("org.freedesktop.secrets"), "its name on the bus");
    });
    await this.#step("the notification server", () => {
      switch (this.notificationKind) {
        case "none": return Promise.resolve();
        case "xfce4-notifyd": return this.#startXfceNotifications();
        case "dunst": return this.#startDunst();
        case "lxqt-notificationd": return this.#startLxqtNotifications();
        default: return this.startRecorder();
      }
    });
  }

  /**
   * The tests' own notification server, told on its standard input to click notifications or
   * change the desktop's colour scheme; resolves once it owns the name. The ids it was asked to
   * close land in `closed`.
   */
  startRecorder() {
    const server = (this.notificationServer = this.#spawn(recorder, ["body", "actions"], "pipe"));
    server.stdout.on("data", (chunk) => {
      for (const line of chunk.toString().split("\n")) {
        if (line.startsWith("{")) this.notifications.push(JSON.parse(line));
        if (line.startsWith("closed ")) this.closed.push(Number(line.slice(7)));
      }
    });
    return this.#untilFrom(server, () => this.#owned("org.freedesktop.Notifications"), "its name on the bus");
  }

  // Every Notify call on the bus recorded as the tests' own server records them, and every
  // CloseNotification's id in `closed`, for the servers of the desktops.
  async #monitorNotifications() {
    const monitor = this.#track(spawn("busctl", [`--address=${this.bus}`, "monitor", "--json=short",
      "--match=type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
      "--match=type='method_call',interface='org.freedesktop.Notifications',member='CloseNotification'"],
    { env: this.env(), stdio: ["ignore", "pipe", "pipe"] }));
    let monitorSaid = "";
    monitor.stderr.on("data", (chunk) => (monitorSaid += chunk));
    let partial = "";
    monitor.stdout.on("data", (chunk) => {
      const lines = (partial + chunk).split("\n");
      partial = lines.pop();
      for (const line of lines) {
        if (!line.startsWith("{")) continue;
        const message = JSON.parse(line);
        if (message.member === "CloseNotification") {
          this.closed.push(message.payload.data[0]);
          continue;
        }
        const [app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout] = message.payload.data;
        this.notifications.push({ app_name, replaces_id, app_icon, summary, body, actions,
          hints: Object.fromEntries(Object.entries(hints).map(([key, value]) => [key, value.data])), expire_timeout });
      }
    });
    await this.#untilFrom(monitor, () => monitorSaid.includes("Monitoring"), "the bus monitor");
  }

  // dunst with a configuration of its own: a left click invokes a notification's default action
  // (leaving it on screen, as dunst does), and its context menu's "dmenu" is a script that picks
  // the action named in `dunstChoice` (see dunstAction).
  async #startDunst() {
    await this.#monitorNotifications();
    const chooser = join(this.root, "dunst-choose");
    this.dunstChoice = join(this.root, "dunst-choice");
    writeFileSync(this.dunstChoice, "");
    writeFileSync(chooser, `#!/bin/sh\ngrep -m1 -F "#$(cat '${this.dunstChoice}')"\n`, { mode: 0o755 });
    const config = join(this.root, "dunstrc");
    writeFileSync(config, `[global]
    mouse_left_click = do_action
    dmenu = ${chooser}
    font = Monospace 9
`);
    this.notificationServer = this.#spawn("dunst", ["-config", config]);
    return this.#untilFrom(this.notificationServer, () => this.#owned("org.freedesktop.Notifications"), "its name on the bus");
  }

  /** How many notifications dunst shows now. */
  dunstDisplayed() {
    return Number(this.x(["dunstctl", "count", "displayed"]).trim());
  }

  /** Invokes the action labelled `label` of dunst's newest notification, through its context menu. */
  dunstAction(label) {
    writeFileSync(this.dunstChoice, label);
    this.x(["dunstctl", "context"]);
  }

  // LXQt's notification server, with a home of its own for its settings.
  async #startLxqtNotifications() {
    await this.#monitorNotifications();
    this.notificationServer = this.#spawn("lxqt-notificationd", []);
    return this.#untilFrom(this.notificationServer, () => this.#owned("org.freedesktop.Notifications"), "its name on the bus");
  }

  /** The push buttons drawn inside `box` ({ x, y, w, h }) on screen, left to right, each a box. */
  buttons(box) {
    return JSON.parse(this.x(["/usr/bin/python3", join(here, "buttons.py"), [box.x, box.y, box.w, box.h].join(",")]));
  }

  /** LXQt's bubbles on screen, each { id, x, y, w, h }. */
  lxqtBubbles() {
    return this.tree().split("\n")
      .filter((line) => line.includes('("lxqt-notificationd" "lxqt-notificationd")'))
      .map((line) => ({ id: line.trim().split(" ")[0], ...this.geometry(line.trim().split(" ")[0]) }))
      .filter((bubble) => bubble.w > 64);
  }

  /** An XEmbed tray (trayer) on the display; resolves once its panel is there. */
  async startTrayer() {
    await this.#step("the tray", () => {
      const trayer = (this.trayer = this.#spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "pixel",
        "--width", "120", "--height", "24", "--SetDockType", "false"]));
      let trayerSaid = "";
      trayer.stderr.on("data", (chunk) => (trayerSaid += chunk));
      return this.#untilFrom(trayer, () => this.tree().includes('"panel"'), "its panel").catch((error) => {
        throw new Error(`${error.message} on ${this.display} (${this.#displayState()}): ${trayerSaid}`);
      });
    });
  }

  // Xfce's notification server started directly (the private bus starts nothing on demand).
  async #startXfceNotifications() {
    await this.#monitorNotifications();
    this.notificationServer = this.#spawn("/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd", []);
    return this.#untilFrom(this.notificationServer, () => this.#owned("org.freedesktop.Notifications"), "its name on the bus");
  }

  /** Xfce's bubbles on screen, each { id, x, y, w, h }, newest first (its own helper windows left out). */
  bubbles() {
    return this.tree().split("\n")
      .filter((line) => line.includes('("xfce4-notifyd" "Xfce4-notifyd")'))
      .map((line) => ({ id: line.trim().split(" ")[0], ...this.geometry(line.trim().split(" ")[0]) }))
      .filter((bubble) => bubble.w > 64);
  }

  /**
   * Xfce's panel with its status tray alone, which hosts StatusNotifierItems (as the watcher on
   * the bus) and XEmbed icons; resolves once the host has registered. On a display of its own
   * (`ownDisplay`), it is to the program a host of StatusNotifierItems only, as a Wayland
   * desktop's panel is: the program's display has no XEmbed tray.
   */
  async startXfcePanel({ ownDisplay = false } = {}) {
    this.panelDisplay = ownDisplay ? await this.#newDisplay() : this.display;
    const config = join(this.root, "xfce-config");
    const channel = join(config, "xfce4", "xfconf", "xfce-perchannel-xml");
    mkdirSync(channel, { recursive: true });
    writeFileSync(join(channel, "xfce4-panel.xml"), `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
`);
    const env = this.env({ XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: this.root, DISPLAY: this.panelDisplay });
    // Its settings come from Xfce's configuration service, which the private bus does not start by itself.
    await this.#step("Xfce's configuration service", () => {
      // In the machine's multiarch folder, e.g. /usr/lib/x86_64-linux-gnu.
      const xfconfd = readdirSync("/usr/lib").map((dir) => join("/usr/lib", dir, "xfce4/xfconf/xfconfd")).find(existsSync);
      if (!xfconfd) throw new Error("xfconfd is not installed (package xfconf)");
      this.#track(spawn(xfconfd, [], { env, stdio: ["ignore", "ignore", "ignore"] }));
      return this.#untilFrom(this.children.at(-1), () => this.#owned("org.xfce.Xfconf"), "its name on the bus");
    });
    await this.#step("Xfce's panel", () => {
      const panel = (this.xfcePanel = this.#track(spawn("xfce4-panel", ["--disable-wm-check"], {
        env,
        stdio: ["ignore", "pipe", "pipe"],
      })));
      let said = "";
      panel.stdout.on("data", (chunk) => (said += chunk));
      panel.stderr.on("data", (chunk) => (said += chunk));
      return this.#untilFrom(panel, () => this.#statusHostRegistered(), "its status tray on the bus").catch((error) => {
        throw new Error(`${error.message}: ${said}`);
      });
    });
  }

  /**
   * A right click on the one icon in Xfce's status tray; resolves with a function that clicks an
   * item of the menu the tray opens from the program's own ("Open" the upper, "Quit" the lower).
   */
  async statusTrayMenu() {
    const wrapper = /^(\s*)(0x[0-9a-f]+) "wrapper-2\.0": \("wrapper-2\.0" "Wrapper-2\.0"\)/;
    const display = this.panelDisplay;
    const windows = () => this.tree(display).split("\n").map((line) => line.match(wrapper)).filter(Boolean);
    // The tray plugin's window inside the panel; the top-level ones are its process's own.
    const plugin = () => {
      const inside = windows().find(([, indent]) => indent.length > 5);
      const place = inside && this.geometry(inside[2], display);
      return place && place.w > 8 ? place : null;
    };
    const openMenu = () => {
      for (const [, indent, id] of windows()) {
        const place = indent.length === 5 && this.geometry(id, display);
        if (place && place.w > 40 && place.h > 30) return place;
      }
      return null;
    };
    // A click that lands beside the icon, before the tray has drawn it, opens the plugin's
    // own menu of five items: closed again, and the icon clicked once it is there.
    const menu = await until(async () => {
      const tray = plugin();
      if (!tray) return null;
      this.click(tray.x + tray.w / 2, tray.y + tray.h / 2, 3, display);
      const opened = await until(openMenu, "a menu of the status tray", 10000, 20);
      if (opened.h < 100) return opened;
      this.x(["xdotool", "key", "Escape"], display);
      await until(() => !openMenu(), "the plugin's own menu to close", 10000, 20);
      return null;
    }, "the program's menu in the status tray", 20000, 200);
    return (item) => this.click(menu.x + menu.w / 2, menu.y + (menu.h * (item === "Quit" ? 3 : 1)) / 4, 1, display);
  }

  /** The items registered with the desktop's StatusNotifierItem watcher. */
  statusItems() {
    const said = this.x(["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
      "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
      "string:RegisteredStatusNotifierItems"]);
    return [...said.matchAll(/string "([^"]+)"/g)].map((match) => match[1]);
  }

  /**
   * What the program's StatusNotifierItem says of itself over the bus: its tooltip's title and
   * the labels of its menu, as the desktop's status tray reads them.
   */
  statusItemTexts() {
    const [item] = this.statusItems();
    if (!item) return null;
    const slash = item.indexOf("/");
    const service = slash < 0 ? item : item.slice(0, slash);
    const path = slash < 0 ? "/StatusNotifierItem" : item.slice(slash);
    const busctl = (...args) => JSON.parse(this.x(["busctl", `--address=${this.bus}`, "--json=short", ...args]));
    const property = (name) => busctl("get-property", service, path, "org.kde.StatusNotifierItem", name).data;
    const [, , tooltip] = property("ToolTip");
    const layout = busctl("call", "--", service, property("Menu"), "com.canonical.dbusmenu", "GetLayout", "iias", "0", "-1", "0").data;
    // (revision, (id, properties, children)): each child a variant of the same shape.
    const menu = layout[1][2].map((child) => child.data[1].label?.data).filter((label) => label !== undefined);
    return { tooltip, menu };
  }

  #statusHostRegistered() {
    try {
      return this.x(["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
        "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
        "string:IsStatusNotifierHostRegistered"]).includes("boolean true");
    } catch {
      return false;
    }
  }

  /**
   * Sound and speech in the session: PulseAudio with a null sink "heard" as the default
   * output, and speech-dispatcher (with espeak-ng) logging to `speechLog`, both in the
   * session's runtime folder, where a program launched with the default runtime folder finds
   * them.
   */
  async startSpeech() {
    const env = this.env({ XDG_RUNTIME_DIR: this.root });
    const pulse = this.#track(spawn("pulseaudio", ["--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
      "--disable-shm", "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=heard",
      "--load=module-always-sink"], { env, stdio: ["ignore", "ignore", "ignore"] }));
    await this.#untilFrom(pulse, () => {
      execFileSync("pactl", ["set-default-sink", "heard"], { env, stdio: "ignore" });
      return true;
    }, "PulseAudio");
    this.speechLog = join(this.root, "speechd-log");
    mkdirSync(this.speechLog);
    const speechd = this.#track(spawn("speech-dispatcher", ["--run-single", "--timeout", "0", "--log-level", "5",
      "--log-dir", this.speechLog], { env, stdio: ["ignore", "ignore", "ignore"] }));
    await this.#untilFrom(speechd, () => existsSync(join(this.root, "speech-dispatcher", "speechd.sock")), "speech-dispatcher");
  }

  /** Whether anything plays into the session's sound server now (a stream open on it). */
  playing() {
    const env = this.env({ XDG_RUNTIME_DIR: this.root });
    return execFileSync("pactl", ["list", "short", "sink-inputs"], { env, encoding: "utf8" }).trim() !== "";
  }

  /** How many texts the speech service of startSpeech() was told to say so far, by its log. */
  spokenCount() {
    const log = readdirSync(this.speechLog).map((name) => readFileSync(join(this.speechLog, name), "utf8")).join("\n");
    return (log.match(/DATA:\|speak\s*$/gm) ?? []).length;
  }

  /**
   * Records what the default output plays while `action` runs and `settleMs` after it; resolves
   * with sox's measure of it: { seconds, rms, peak } of the sound itself, silence trimmed.
   */
  async recordSound(action, settleMs = 3000) {
    const env = this.env({ XDG_RUNTIME_DIR: this.root });
    const file = join(this.root, `heard-${Date.now()}.wav`);
    const recorder = this.#track(spawn("parecord", ["--device=heard.monitor", "--file-format=wav", file],
      { env, stdio: ["ignore", "ignore", "ignore"] }));
    // Past the file's header: the recorder is taking in sound, so none of the action's is lost.
    await until(() => existsSync(file) && statSync(file).size > 44, "the recorder capturing");
    await action();
    await sleep(settleMs);
    await end(recorder);
    const trimmed = `${file}.sound.wav`;
    // Silence below 1 % at either end goes, so the length is that of the speech alone.
    execFileSync("sox", [file, trimmed, "silence", "1", "0.01", "1%", "reverse", "silence", "1", "0.01", "1%", "reverse"]);
    // sox tells its measures on the error stream; a recording of silence alone trims to nothing.
    const said = spawnSync("sox", [trimmed, "-n", "stat"], { encoding: "utf8" }).stderr ?? "";
    const number = (name) => Number((said.match(new RegExp(`${name}:\\s+(-?[0-9.e+-]+)`)) ?? [])[1] ?? 0);
    return { seconds: number("Length \\(seconds\\)"), rms: number("RMS\\s+amplitude"), peak: number("Maximum amplitude") };
  }

  /** The user clicks notification `id` (as the notification server numbered it). */
  clickNotification(id) {
    this.notificationServer.stdin.write(`click ${id}\n`);
  }

  /** The user presses the notification's button `key` (the server's ActionInvoked). */
  invokeAction(id, key) {
    this.notificationServer.stdin.write(`action ${id} ${key}\n`);
  }

  /** The notification goes without an answer: 2 dismissed by the user, 1 expired. */
  closeNotification(id, reason = 2) {
    this.notificationServer.stdin.write(`close ${id} ${reason}\n`);
  }

  /** The desktop's colour scheme as the portal says it: 0 no preference, 1 dark, 2 light. */
  setColorScheme(scheme) {
    this.notificationServer.stdin.write(`scheme ${scheme}\n`);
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

  /** A helper process of a test, ended with the session; resolves with it once it has said its first line. */
  async helper(command, args) {
    const child = this.#spawn(command, args);
    child.said = await within(firstLine(child), `${command} to start`, 15000);
    return child;
  }

  #spawn(command, args, stdin = "ignore") {
    const child = this.#track(spawn(command, args, { env: this.env(), stdio: [stdin, "pipe", "pipe"] }));
    child.stderr.on("data", () => {});
    return child;
  }

  // Every process the session starts is ended and waited for by stop().
  #track(child) {
    // A command that cannot be started never exits: its error ends it instead.
    child.ended = new Promise((resolve) => {
      const ended = (code, signal) => resolve((child.gone = code instanceof Error ? code.message : `status ${code ?? signal}`));
      child.once("exit", ended);
      child.once("error", ended);
    });
    this.children.push(child);
    return child;
  }

  // What a client that cannot reach the display would want to know of it.
  #displayState() {
    const number = this.display.slice(1);
    const socket = `/tmp/.X11-unix/X${number}`;
    const server = this.xvfb.gone ? `Xvfb ended (${this.xvfb.gone})` : `Xvfb ${this.xvfb.pid} running`;
    return `${server}, ${socket} ${existsSync(socket) ? "present" : "missing"}`;
  }

  // Waits for `predicate` while `child` lives; a child that ends gives up the wait at once.
  #untilFrom(child, predicate, what) {
    return until(() => {
      if (child.gone) throw new GiveUp(`${child.spawnfile} ended (${child.gone})`);
      return predicate();
    }, what, 14000);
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

  env(extra = {}) {
    return {
      PATH: process.env.PATH,
      HOME: this.root,
      TMPDIR: this.root,
      ...(this.display ? { DISPLAY: this.display } : {}),
      // Headless Weston has no seat (no wl_seat at all), and Qt 6.4's Wayland input method reads
      // the missing seat's text input when a page takes the focus: without an input method module
      // the window process would crash at the first press of the pointer. A desktop always has a seat.
      ...(this.wayland ? { WAYLAND_DISPLAY: this.wayland, XDG_RUNTIME_DIR: this.root, QT_QPA_PLATFORM: "wayland", QT_IM_MODULE: "none" } : {}),
      ...(this.bus ? { DBUS_SESSION_BUS_ADDRESS: this.bus } : {}),
      ...extra,
    };
  }

  // The desktop's tools speak UTF-8, so a window's title in any language reads as it is.
  x(command, display = this.display) {
    return execFileSync(command[0], command.slice(1), { env: this.env({ DISPLAY: display, LC_ALL: "C.UTF-8" }), encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  }

  /** Starts the program with its own data home; resolves once its debugging port answers. */
  async launch({
    dataHome = join(this.root, "data"),
    configHome = join(this.root, "config"),
    runtimeDir = this.root,
    waitForPage = true,
    command = program,
    args = [],
    minuteMs,
    clockStart,
    windowGraceMs,
    env: extra = {},
  } = {}) {
    const port = await freePort();
    const env = this.env({
      ...(this.account ? { QUILLORY_TEST_ACCOUNT_SERVER: this.account.url, QUILLORY_TEST_CA_FILE: this.account.ca } : {}),
      ...(minuteMs ? { QUILLORY_TEST_MINUTE_MS: String(minuteMs) } : {}),
      ...(clockStart ? { QUILLORY_TEST_CLOCK_START: clockStart } : {}),
      ...(windowGraceMs !== undefined ? { QUILLORY_TEST_WINDOW_GRACE_MS: String(windowGraceMs) } : {}),
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: configHome,
      XDG_RUNTIME_DIR: runtimeDir,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu",
      ...(process.getuid() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: "1" } : {}),
      ...extra,
    });
    const run = { port, stderr: "", exit: null, started: performance.now() };
    const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    run.child = child;
    child.stderr.on("data", (chunk) => (run.stderr += chunk));
    run.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve((run.exit = { code, signal }))));
    // stop() waits for its end: ended by SIGTERM, the program still ends its window process
    // (which keeps the window's place in the session's folders) before the folders go.
    child.ended = run.exited;
    this.children.push(child);
    if (waitForPage) run.main = await this.page(run, (url) => url === "quillory://app/");
    return run;
  }

  /** A page of the running program whose address passes `match`, once it can talk to the core. */
  async page(run, match, ready = "!!window.__QUILLORY__") {
    const target = await until(async () => {
      if (run.exit) throw new GiveUp(`the program ended: ${JSON.stringify(run.exit)} ${run.stderr}`);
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

  /** The display's window tree; throws when a window vanishes while it is walked. */
  tree(display = this.display) {
    return this.x(["xwininfo", "-root", "-tree"], display);
  }

  /** X windows of the program: the title line of each, with its id and geometry. */
  windows() {
    // The shipped program and the test build differ in their instance name only.
    return this.tree()
      .split("\n")
      .filter((line) => /\("quillory(_e2e_program|-window)?" "quillory(-window)?"\)/.test(line));
  }

  windowId(title) {
    const line = this.tree().split("\n").find((l) => l.includes(`"${title}": ("`));
    return line?.trim().split(" ")[0];
  }

  isViewable(title) {
    const id = this.windowId(title);
    return !!id && this.x(["xwininfo", "-id", id]).includes("Map State: IsViewable");
  }

  /** Where a window is on screen, once it is mapped; null before. */
  geometry(id, display = this.display) {
    const info = this.x(["xwininfo", "-id", id], display);
    if (!info.includes("Map State: IsViewable")) return null;
    const n = (key) => Number(info.match(new RegExp(`${key}:\\s+(-?\\d+)`))[1]);
    return { x: n("Absolute upper-left X"), y: n("Absolute upper-left Y"), w: n("Width"), h: n("Height") };
  }

  /** Absolute geometry of the program's icons docked in the tray panel. */
  trayIcons() {
    return this.windows()
      .map((line) => line.match(/"quillory": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/))
      .filter(Boolean)
      .map(([, w, h, x, y]) => ({ x: Number(x), y: Number(y), w: Number(w), h: Number(h) }))
      .filter((icon) => icon.w <= 64 && icon.h <= 64);
  }

  click(x, y, button = 1, display = this.display) {
    this.x(["xdotool", "mousemove", String(x), String(y), "click", String(button)], display);
  }

  /**
   * A right click on the tray icon; resolves with a function that clicks an item of the menu it
   * opens ("Open", the upper of its two items, or "Quit", the lower). The menu is the program's
   * one unnamed top-level window larger than the icon, whichever build of it runs.
   */
  async trayMenu() {
    const [icon] = this.trayIcons();
    this.click(icon.x + icon.w / 2, icon.y + icon.h / 2, 3);
    const menu = await until(() => {
      const line = this.tree().split("\n").find((l) => {
        const size = l.match(/"quillory": \("[^"]*" "quillory"\)\s+(\d+)x\d+/);
        return size && Number(size[1]) > 64;
      });
      return line && this.geometry(line.trim().split(" ")[0]);
    }, "the tray menu", 10000, 5);
    return (item) => this.click(menu.x + menu.w / 2, menu.y + (menu.h * (item === "Quit" ? 3 : 1)) / 4, 1);
  }


  closeWindow(title) {
    this.x(["/usr/bin/python3", join(here, "close_window.py"), this.windowId(title)]);
  }

  screenshot(file, title, display = this.display) {
    const args = ["/usr/bin/python3", join(here, "screenshot.py"), file];
    if (title) {
      const { x, y, w, h } = this.geometry(this.windowId(title));
      args.push([x, y, w, h].join(","));
    }
    this.x(args, display);
  }

  /** Ends every process of the session and waits for each, newest first. */
  async stop() {
    for (const child of this.children.reverse()) await end(child);
    this.children = [];
    sessions.delete(this);
    rmSync(this.root, { recursive: true, force: true });
  }

  /** At once and without waiting: the last resort when the test file has run out of time. */
  kill() {
    for (const child of this.children) child.kill("SIGKILL");
  }
}
