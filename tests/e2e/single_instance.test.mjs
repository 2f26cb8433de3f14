// One instance per user, also when launches race, a crash left its socket behind, or another
// account left things in its way.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, chownSync, mkdirSync, readlinkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { hostname } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Session, until } from "./lib/desktop.mjs";

const squatterScript = join(dirname(fileURLToPath(import.meta.url)), "lib", "squatter.py");
let session;

before(async () => {
  session = await Session.start();
});

after(async () => {
  await session?.stop();
});

test("two launches at the same moment give one instance; the other ends with status 0", async () => {
  const dataHome = join(session.root, "race");
  const [a, b] = await Promise.all([
    session.launch({ dataHome, waitForPage: false }),
    session.launch({ dataHome, waitForPage: false }),
  ]);
  const first = await Promise.race([a.exited.then(() => a), b.exited.then(() => b)]);
  assert.deepEqual(first.exit, { code: 0, signal: null });
  const running = first === a ? b : a;
  running.main = await session.page(running, (url) => url === "quillory://app/");
  assert.equal((await running.main.invoke("get_settings")).ok, true);
  await until(() => session.trayIcons().length === 1, "one tray icon");
  running.child.kill("SIGKILL");
  await running.exited;
});

test("a socket left by a killed instance does not block the next start", async () => {
  const dataHome = join(session.root, "stale");
  const crashed = await session.launch({ dataHome });
  crashed.child.kill("SIGKILL");
  await crashed.exited;
  const next = await session.launch({ dataHome });
  assert.equal((await next.main.invoke("get_settings")).ok, true);
  await until(() => session.trayIcons().length === 1, "one tray icon");
  next.child.kill("SIGKILL");
  await next.exited;
});

// Another account on the machine can write to the shared temporary folder, and to a runtime
// folder that is open to all; what it leaves there must neither answer for the instance, nor
// hold up its start, nor make a second instance.
test("sockets, locks and files of another account neither take the instance's place nor split it", async () => {
  const uid = process.getuid();
  const open = join(session.root, "open-runtime");
  mkdirSync(open);
  chmodSync(open, 0o777);
  // The names the program once used in the temporary folder, and its names in a runtime folder.
  const sockets = [join(session.root, `com.quillory.desktop-${uid}`), join(open, "com.quillory.desktop.instance"),
    join(open, "com.quillory.desktop.windows")];
  const locks = [`${sockets[0]}.lock`, join(open, "com.quillory.desktop.lock")];
  const foreign = (path) => uid === 0 && chownSync(path, 65534, 65534);
  const leftovers = {
    "a listening socket open to all": async () => {
      const squatter = await session.helper("/usr/bin/python3", [squatterScript, ...sockets]);
      sockets.forEach(foreign);
      return squatter;
    },
    "a lock file held by a live process": async () => {
      const exe = basename(readlinkSync(`/proc/${process.pid}/exe`));
      for (const lock of locks) {
        writeFileSync(lock, `${process.pid}\n${exe}\n${hostname()}\n`);
        foreign(lock);
      }
    },
    "a plain file under the socket's name": async () => {
      for (const socket of sockets) {
        writeFileSync(socket, "");
        foreign(socket);
      }
    },
  };
  for (const [index, [what, leave]] of Object.entries(leftovers).entries()) {
    const squatter = await leave();
    const dataHome = join(session.root, `leftover-${index}`);
    const first = await session.launch({ dataHome, runtimeDir: open });
    const second = await session.launch({ dataHome, runtimeDir: open, waitForPage: false });
    assert.deepEqual(await second.exited, { code: 0, signal: null }, `${what}: ${second.stderr}`);
    await until(() => session.trayIcons().length === 1, `one tray icon with ${what}`);
    assert.equal(first.exit, null, what);
    // The instance went to a folder of its own that only this account can enter.
    assert.equal(statSync(join(dataHome, "com.quillory.desktop", "instance")).mode & 0o777, 0o700, what);
    if (squatter) assert.doesNotMatch(squatter.output, /connection/, what);
    first.child.kill("SIGKILL");
    await first.exited;
    squatter?.kill("SIGKILL");
    for (const path of [...sockets, ...locks]) rmSync(path, { force: true });
  }
});

test("a turn that never comes ends the start with a text and a non-zero status", async () => {
  // A lock of the instance's own place, held by a live process that is no launch of ours.
  const exe = basename(readlinkSync(`/proc/${process.pid}/exe`));
  writeFileSync(join(session.root, "com.quillory.desktop.lock"), `${process.pid}\n${exe}\n${hostname()}\n`);
  const blocked = await session.launch({ dataHome: join(session.root, "blocked"), waitForPage: false });
  assert.notEqual((await blocked.exited).code, 0);
  assert.match(blocked.stderr, /start-up failed: claim the single instance: another launch has held .*com\.quillory\.desktop\.lock for 10 s/);
  rmSync(join(session.root, "com.quillory.desktop.lock"));
});
