// Two computers' worth of Debian's Syncthing on one machine, each with its own home, sharing one
// folder with the other over 127.0.0.1 and nothing else: no discovery, relays, NAT traversal,
// upgrades, usage or crash reports, and no browser for its GUI. Each is driven through its REST
// API, and every wait is on what that API answers (its event stream, a folder's completion).
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freePort, until } from "./desktop.mjs";

const folderId = "quillory-book";

const xml = (text) => String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** One Syncthing: its home, ports, device id, key for the REST API and the folder it shares. */
class Instance {
  constructor(name, root) {
    this.name = name;
    this.home = join(root, `syncthing-${name}`);
    this.folder = join(root, `shared-${name}`);
    this.apiKey = randomBytes(16).toString("hex");
    this.lastEvent = 0;
  }

  async prepare() {
    [this.listenPort, this.guiPort] = [await freePort(), await freePort()];
    mkdirSync(this.home, { recursive: true });
    mkdirSync(this.folder, { recursive: true });
    // Syncthing refuses to use a folder without its marker, so that an unmounted drive never
    // looks like a folder whose files were all deleted.
    mkdirSync(join(this.folder, ".stfolder"), { recursive: true });
    // It says the new device's id among its log lines, on either stream.
    const made = spawnSync("syncthing", ["generate", `--home=${this.home}`, "--no-default-folder", "--skip-port-probing"],
      { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    const id = `${made.stdout}${made.stderr}`.match(/Device ID: ([A-Z0-9-]+)/);
    if (made.status !== 0 || !id) throw new Error(`syncthing generate: ${made.status} ${made.stdout}${made.stderr}`);
    this.deviceId = id[1];
    this.version = readFileSync(join(this.home, "config.xml"), "utf8").match(/<configuration version="(\d+)"/)[1];
  }

  // Its whole configuration, written before it starts: what a restart would otherwise apply.
  writeConfig(peer) {
    const device = (who, address) => `    <device id="${who.deviceId}" name="${xml(who.name)}" compression="metadata">
        <address>${address}</address>
        <autoAcceptFolders>false</autoAcceptFolders>
    </device>`;
    writeFileSync(join(this.home, "config.xml"), `<configuration version="${this.version}">
    <folder id="${folderId}" label="Quillory" path="${xml(this.folder)}" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="${this.deviceId}"></device>
        <device id="${peer.deviceId}"></device>
    </folder>
${device(this, "dynamic")}
${device(peer, `tcp://127.0.0.1:${peer.listenPort}`)}
    <gui enabled="true" tls="false">
        <address>127.0.0.1:${this.guiPort}</address>
        <apikey>${this.apiKey}</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${this.listenPort}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <announceLANAddresses>false</announceLANAddresses>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
`);
  }

  start(env) {
    this.output = "";
    this.child = spawn("syncthing", ["serve", `--home=${this.home}`, "--no-browser", "--no-restart", "--no-upgrade",
      `--gui-address=127.0.0.1:${this.guiPort}`], {
      env: { ...env, STNODEFAULTFOLDER: "1", STNOUPGRADE: "1", STNORESTART: "1" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const keep = (chunk) => {
      this.output = (this.output + chunk).slice(-20000);
    };
    this.child.stdout.on("data", keep);
    this.child.stderr.on("data", keep);
    this.child.ended = new Promise((resolve) => this.child.once("exit", resolve));
  }

  async rest(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${this.guiPort}${path}`, {
      method,
      headers: { "X-API-Key": this.apiKey, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`syncthing ${this.name}: ${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  /**
   * Resolves with the first event of `types` from now on that `accepts` takes; each call reads
   * on from where the last one stopped, so nothing that happened between two waits is missed.
   */
  async event(types, accepts = () => true, what = types.join(", "), ms = 30000) {
    const deadline = Date.now() + ms;
    for (;;) {
      const left = Math.ceil((deadline - Date.now()) / 1000);
      if (left <= 0) throw new Error(`syncthing ${this.name}: no ${what} within ${ms} ms`);
      const events = await this.rest("GET", `/rest/events?since=${this.lastEvent}&events=${types.join(",")}&timeout=${Math.min(left, 10)}`);
      for (const event of events ?? []) {
        this.lastEvent = Math.max(this.lastEvent, event.id);
        if (accepts(event)) return event;
      }
    }
  }
}

/**
 * Two Syncthings sharing one folder: `a.folder` and `b.folder` are the two computers' copies of
 * it. `env` is the environment they run in (the session's, without a display).
 */
export class SyncthingPair {
  static async start(root, env) {
    const pair = new SyncthingPair();
    pair.a = new Instance("alpha", root);
    pair.b = new Instance("beta", root);
    for (const side of [pair.a, pair.b]) await side.prepare();
    pair.a.writeConfig(pair.b);
    pair.b.writeConfig(pair.a);
    try {
      for (const side of [pair.a, pair.b]) {
        side.start(env);
        await until(() => side.rest("GET", "/rest/system/ping").then((answer) => answer?.ping === "pong"),
          `syncthing ${side.name}'s REST API`, 30000, 200);
      }
      await pair.connected();
      await until(async () => (await pair.a.rest("GET", `/rest/db/status?folder=${folderId}`)).state === "idle" &&
        (await pair.b.rest("GET", `/rest/db/status?folder=${folderId}`)).state === "idle", "both folders scanned", 30000, 200);
    } catch (error) {
      await pair.stop();
      error.message += `\n--- alpha ---\n${pair.a.output ?? ""}\n--- beta ---\n${pair.b.output ?? ""}`;
      throw error;
    }
    return pair;
  }

  /** Resolves once each side holds a connection to the other. */
  async connected() {
    const linked = async (side, peer) => (await side.rest("GET", "/rest/system/connections")).connections[peer.deviceId]?.connected;
    await until(async () => (await linked(this.a, this.b)) && (await linked(this.b, this.a)), "the two Syncthings connected", 30000, 200);
  }

  /**
   * Each side stops talking to the other (as if the network were gone), and this resolves once
   * neither holds a connection any more.
   */
  async pause() {
    await this.a.rest("POST", `/rest/system/pause?device=${this.b.deviceId}`);
    await this.b.rest("POST", `/rest/system/pause?device=${this.a.deviceId}`);
    const apart = async (side, peer) => !(await side.rest("GET", "/rest/system/connections")).connections[peer.deviceId]?.connected;
    await until(async () => (await apart(this.a, this.b)) && (await apart(this.b, this.a)), "the two Syncthings apart", 30000, 200);
  }

  /** Both talk again; resolves once they are connected. */
  async resume() {
    await this.a.rest("POST", `/rest/system/resume?device=${this.b.deviceId}`);
    await this.b.rest("POST", `/rest/system/resume?device=${this.a.deviceId}`);
    await this.connected();
  }

  /**
   * Resolves once `from` has nothing left to send to `to` and `to` has taken it all in, as both
   * see it through their REST API (their completion of the shared folder at 100 %).
   */
  async inStep() {
    const complete = async (side, peer) => {
      const completion = await side.rest("GET", `/rest/db/completion?folder=${folderId}&device=${peer.deviceId}`);
      const status = await side.rest("GET", `/rest/db/status?folder=${folderId}`);
      return completion.completion === 100 && completion.needItems === 0 && status.needTotalItems === 0 && status.state === "idle";
    };
    await until(async () => (await complete(this.a, this.b)) && (await complete(this.b, this.a)), "both folders complete", 30000, 200);
  }

  async stop() {
    for (const side of [this.a, this.b]) {
      if (!side?.child || side.child.exitCode !== null || side.child.signalCode !== null) continue;
      side.child.kill("SIGTERM");
      const ended = await Promise.race([side.child.ended.then(() => true), new Promise((resolve) => setTimeout(resolve, 10000, false))]);
      if (!ended) {
        side.child.kill("SIGKILL");
        await side.child.ended;
      }
    }
  }
}

export { folderId };
