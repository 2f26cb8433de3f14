// Two computers' worth of Debian's Syncthing on one machine, each with its own home, sharing one
// folder with the other over 127.0.0.1 and nothing else: no discovery, relays, NAT traversal,
// upgrades, usage or crash reports, and no browser for its GUI. Each is driven through its REST
// API, and every wait is on what that API answers (its connections, a folder's state and
// completion). They are parted by stopping both and joined by starting them again: pausing the
// devices through the API races, as the side resumed first dials one still paused, whose greeting
// then waits out its 20 s time-out.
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
    pair.env = env;
    await pair.#run();
    return pair;
  }

  // Starts both and resolves once they are connected and each has scanned its folder.
  async #run() {
    try {
      for (const side of [this.a, this.b]) {
        side.start(this.env);
        await until(() => side.rest("GET", "/rest/system/ping").then((answer) => answer?.ping === "pong"),
          `syncthing ${side.name}'s REST API`, 30000, 200);
      }
      await this.connected();
      await until(async () => (await this.a.rest("GET", `/rest/db/status?folder=${folderId}`)).state === "idle" &&
        (await this.b.rest("GET", `/rest/db/status?folder=${folderId}`)).state === "idle", "both folders scanned", 30000, 200);
    } catch (error) {
      await this.stop();
      error.message += `\n--- alpha ---\n${this.a.output?.slice(-3000) ?? ""}\n--- beta ---\n${this.b.output?.slice(-3000) ?? ""}`;
      throw error;
    }
  }

  /** Both stopped, as a computer switched off or offline would leave them; resolves once both have ended. */
  halt() {
    return this.stop();
  }

  /** Both started again after halt(): resolves once they are connected and have scanned their folders. */
  restart() {
    return this.#run();
  }

  /** Resolves once each side holds a connection to the other. */
  async connected() {
    const linked = async (side, peer) => (await side.rest("GET", "/rest/system/connections")).connections[peer.deviceId]?.connected;
    try {
      await until(async () => (await linked(this.a, this.b)) && (await linked(this.b, this.a)), "the two Syncthings connected", 30000, 200);
    } catch (error) {
      error.message += `\n--- alpha ---\n${this.a.output.slice(-3000)}\n--- beta ---\n${this.b.output.slice(-3000)}`;
      throw error;
    }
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
