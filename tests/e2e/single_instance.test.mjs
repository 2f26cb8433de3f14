// One instance per user, also when launches race or a crash left its socket behind.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { Session, until } from "./lib/desktop.mjs";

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
