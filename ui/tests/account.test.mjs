// The Settings and sign-in pages in Debian's Chromium with a fake bridge: the reminder form's
// checks, "Saved!", the profile card both ways, and signing in and out.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { eventually, hasValue, usePages } from "./harness.mjs";

const pages = usePages();
let page;
const ada = { id: "7", email: "ada@example.com", role: "user", isEmailVerified: true };

beforeEach(() => {
  page = pages.page;
});

const openSettings = async () => {
  await page.goto(`${pages.origin}/settings`);
  await page.getByRole("heading", { name: "Settings", exact: true }).waitFor();
};
const interval = () => page.getByLabel("Notification Interval (minutes)");
const pings = () => page.getByRole("switch", { name: "Receive Quillory pings" });
const save = () => page.getByRole("button", { name: "Save Settings" }).click();

test("settings: the stored values are shown and a whole number from 1 to 1440 is saved", async () => {
  await page.addInitScript(() => (window.__answers.get_settings = { id: 1, interval_minutes: 15, is_active: true }));
  await openSettings();
  await hasValue(interval(), "15");
  await eventually(() => pings().isChecked(), true);
  await page.getByText("Between 1 and 1440 minutes (24 hours)").waitFor();
  await page.getByText("v0.4.3", { exact: true }).waitFor();

  await interval().fill("1");
  await pings().click();
  await save();
  await page.getByText("Saved!").waitFor();
  const shown = Date.now();
  await interval().fill("1440");
  await interval().press("Enter");
  await page.getByText("Saved!").waitFor({ state: "detached" });
  const gone = Date.now() - shown;
  assert.ok(gone > 1500, `"Saved!" went after ${gone} ms`);  // and it did go: waitFor above
  assert.deepEqual(await pages.calls("update_settings"), [
    { intervalMinutes: 1, isActive: false },
    { intervalMinutes: 1440, isActive: false },
  ]);
});

test("settings: 0, 1441, 2.5 and an empty field are refused by the form and nothing is sent", async () => {
  await openSettings();
  for (const value of ["0", "1441", "2.5", ""]) {
    await interval().fill(value);
    await save();
    assert.equal(await interval().evaluate((field) => field.validity.valid), false, value);
  }
  // The first save sent is the one after them: they sent nothing.
  await interval().fill("30");
  await save();
  await page.getByText("Saved!").waitFor();
  assert.deepEqual(await pages.calls("update_settings"), [{ intervalMinutes: 30, isActive: false }]);
});

test("settings: failures keep the defaults or the form's values, with a toast only for saving", async () => {
  await page.addInitScript(() => {
    window.__answers.get_settings = () => Promise.reject("database is locked");
    window.__answers.update_settings = () => Promise.reject("database is locked");
  });
  await openSettings();
  await eventually(() => pages.console, (lines) => lines.includes("Failed to load settings: database is locked"));
  await hasValue(interval(), "60");
  await eventually(() => pings().isChecked(), false);
  await interval().fill("45");
  await save();
  await page.getByText("Failed to save settings").waitFor();
  assert.equal(await interval().inputValue(), "45");
  assert.equal(await page.getByText("Saved!").count(), 0);
  await eventually(() => pages.console, (lines) => lines.includes("Failed to save settings: database is locked"));
});

test("settings: the profile card signed in and out; Log Out says Signed out even when it fails", async () => {
  await openSettings();
  await page.getByText("You are not signed in.").waitFor();
  await page.getByRole("button", { name: "Log In" }).click();
  await page.waitForURL(`${pages.origin}/login`);

  for (const [round, logout] of [null, "KEYRING_ERROR: Couldn't access platform secure storage: no bus"].entries()) {
    await page.evaluate(([user, failure]) => {
      window.__answers.get_user_data = user;
      window.__answers.logout = failure ? () => Promise.reject(failure) : null;
      window.__emit("auth-state-changed");
    }, [ada, logout]);
    await page.getByRole("link", { name: "Settings" }).click();
    await page.getByText("ada@example.com").waitFor();
    await page.evaluate(() => (window.__answers.get_user_data = null));
    await page.getByRole("button", { name: "Log Out" }).click();
    await page.locator(".Toastify__toast", { hasText: "Signed out" }).nth(round).waitFor();
    await page.getByText("You are not signed in.").waitFor();
  }
  assert.equal((await pages.calls("logout")).length, 2);
  await eventually(() => pages.console, (lines) => lines.some((line) => line.startsWith("Logout error:")));
});

const openLogin = async () => {
  await page.goto(`${pages.origin}/login`);
  await page.getByRole("heading", { name: "Log In", exact: true }).waitFor();
};
const logIn = () => page.getByRole("button", { name: "Log In" }).click();

test("sign-in: the e-mail is trimmed, the password is not; success goes to the topic list", async () => {
  await openLogin();
  // The answer waits until the test lets it go.
  await page.evaluate((user) => {
    window.__answers.login = () => new Promise((resolve) => (window.__release = () => resolve(user)));
  }, ada);
  await page.getByLabel("Email").fill("  ada@example.com ");
  await page.getByLabel("Password").fill("  secret ");
  await logIn();
  await eventually(() => page.getByRole("button", { name: "Log In" }).isDisabled(), true, "one sign-in at a time");
  await page.evaluate(() => window.__release());
  await page.getByText("Signed in").waitFor();
  await page.waitForURL(`${pages.origin}/`);
  assert.deepEqual(await pages.calls("login"), [{ email: "ada@example.com", password: "  secret " }]);
  await page.getByRole("link", { name: "Settings" }).click();
  await page.getByText("ada@example.com").waitFor();
});

test("sign-in: a failure shows the core's text or Login failed, and keeps the fields", async () => {
  await openLogin();
  for (const [failure, shown] of [["SERVER_ERROR_401: Wrong password", "SERVER_ERROR_401: Wrong password"], [{ code: 1 }, "Login failed"]]) {
    await page.evaluate((f) => (window.__answers.login = () => Promise.reject(f)), failure);
    await page.getByLabel("Email").fill("ada@example.com");
    await page.getByLabel("Password").fill("nope");
    await logIn();
    await page.locator(".Toastify__toast", { hasText: shown }).waitFor();
    assert.equal(new URL(page.url()).pathname, "/login");
    assert.equal(await page.getByLabel("Email").inputValue(), "ada@example.com");
    assert.equal(await page.getByLabel("Password").inputValue(), "nope");
  }
});

test("sign-in: empty or malformed fields send nothing; Sign Up. opens the browser only", async () => {
  await openLogin();
  for (const [email, password] of [["", "pw"], ["ada@example.com", ""], ["not an address", "pw"], ["   ", "pw"]]) {
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(password);
    await logIn();
  }
  await page.getByLabel("Email").fill("ada@example.com");
  await page.getByLabel("Password").fill("pw");
  await page.getByRole("link", { name: "Sign Up." }).click();
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.operation === "open_url"));
  assert.deepEqual(await page.evaluate(() => window.__shellCalls.map((c) => c.args.url).filter(Boolean)), ["https://quillory.app/sign-up"]);
  assert.equal(new URL(page.url()).pathname, "/login");
  assert.equal(await page.getByLabel("Email").inputValue(), "ada@example.com");
  assert.deepEqual(await pages.calls("login"), []);
});
