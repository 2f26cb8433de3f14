// An account server that accepts and never answers holds up only the requests sent to it:
// signing out, signing in again and the word book go on while two requests hang, and the
// hanging requests end with the program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Session, alive, fetchHelpers, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

const ada = { id: 7, email: "ada@example.com", role: "user", isEmailVerified: true };
const ok = (data) => ({ status: 200, body: JSON.stringify({ success: true, data }) });
const silent = { delay: 3600 };

let session;

before(async () => {
  session = await Session.start();
  await session.startAccountServer();
});

after(async () => {
  await session?.stop();
});

test("with the restore pass and the update check hanging, Log Out and Log In still answer", async () => {
  // Signed in once, so that the next start has tokens to restore.
  session.answer({
    "/app-configs": ok({ latestVersion: "0.4.3", showNotification: false }),
    "/users/sign-in": ok({ accessToken: "first", refreshToken: "first-refresh" }),
    "/users/me": { by_auth: { "Bearer first": ok({ userData: ada }) } },
  });
  let run = await session.launch({ command: testProgram });
  assert.equal((await run.main.invoke("login", { email: ada.email, password: "pw" })).ok, true);
  run.child.kill("SIGTERM");
  await run.exited;

  session.answer({
    "/app-configs": silent,
    "/users/sign-in": ok({ accessToken: "second", refreshToken: "second-refresh" }),
    "/users/me": { by_auth: { "Bearer first": silent, "Bearer second": ok({ userData: ada }) } },
  });
  const seen = session.accountRequests().length;
  run = await session.launch({ command: testProgram });
  await until(() => {
    const paths = session.accountRequests().slice(seen).map((r) => r.path);
    return paths.includes("/api/v1/app-configs") && paths.includes("/api/v1/users/me");
  }, "the restore pass and the update check to be waiting on the server");

  assert.deepEqual(await run.main.invoke("logout"), { ok: true, value: null });
  assert.deepEqual(await run.main.invoke("add_word", { word: "chat", meaning: "cat", topic: "French" }), { ok: true, value: null });

  const ui = new Ui(run.main);
  await ui.click("nav a", "Settings");
  await ui.click("button", "Log In");
  await ui.fill("Email", ada.email);
  await ui.fill("Password", "pw");
  await ui.enter();
  await ui.seeText("Signed in");
  await ui.click("nav a", "Settings");
  await ui.seeText(ada.email);
  await ui.click("button", "Log Out");
  await ui.seeText("Signed out");
  await ui.seeText("You are not signed in.");
  // Neither hanging request was sent again meanwhile.
  const requests = session.accountRequests().slice(seen);
  assert.equal(requests.filter((r) => r.path === "/api/v1/app-configs").length, 1);
  const bearer = (r) => r.headers.find(([name]) => name.toLowerCase() === "authorization")?.[1];
  assert.equal(requests.filter((r) => r.path === "/api/v1/users/me" && bearer(r) === "Bearer first").length, 1);

  // Each hanging request waits in a fetch helper of its own; they go with the program, even
  // with one killed outright.
  const helpers = fetchHelpers(run);
  assert.equal(helpers.length, 2, JSON.stringify(helpers));
  run.child.kill("SIGKILL");
  await run.exited;
  await until(() => helpers.every((p) => !alive(p.pid)), "the fetch helpers gone with the program");
});
