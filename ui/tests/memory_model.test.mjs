// The progress page's memory model: what is needed before a fit, a fit followed as it runs and
// shown before it is taken, adopting it and going back to the defaults.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { usePages, emitWhenHeard } from "./harness.mjs";

const pages = usePages();
let page;
let origin;
beforeEach(() => {
  page = pages.page;
  origin = pages.origin;
});

const weights = Array.from({ length: 21 }, (_, i) => 0.1 + i / 100);
const book = { topics: [{ id: 1, topic: "Verbs", words: 300, shown: 10, known: 0, due: 4 }], days: [], today: 0, streak: 0, due: 4, gradedToday: 0, recall: 0.9, forecast: [] };

test("a small log says how many more grades and words a fit needs, and offers none", async () => {
  await page.addInitScript((progress) => {
    window.__answers.get_progress = progress;
    window.__answers.get_memory_model = { weights: [], source: "default", fittedAt: null, reviews: 0, grades: 150, words: 40 };
  }, book);
  await page.goto(`${origin}/progress`);
  await page.getByText("A model of your own is fitted from 400 grades on 100 words: 250 more grades and 60 more words to go.").waitFor();
  await page.getByText("Reminders are scheduled by the model's default weights").waitFor();
  await page.getByRole("button", { name: "Fit the model to my grades" }).waitFor({ state: "detached" });
});

test("a fit shows its progress, then the comparison; adopting it and going back each ask the program once", async () => {
  await page.addInitScript(([progress, fitted]) => {
    window.__answers.get_progress = progress;
    window.__answers.get_memory_model = { weights: [], source: "default", fittedAt: null, reviews: 0, grades: 2000, words: 300 };
    window.__answers.optimize_memory_model = () => new Promise((resolve) => { window.__finishFit = resolve; });
    window.__fitted = { weights: fitted, reviews: 2000, words: 300, current: { logLoss: 0.31, rmse: 0.05 }, fitted: { logLoss: 0.25, rmse: 0.03 } };
    window.__answers.set_memory_model = ({ weights: w }) => w
      ? { weights: w, source: "fitted", fittedAt: "2027-01-03 10:00:00", reviews: 900, grades: 900, words: 300 }
      : { weights: [], source: "default", fittedAt: null, reviews: 0, grades: 2000, words: 300 };
  }, [book, weights]);
  await page.goto(`${origin}/progress`);
  await page.getByRole("button", { name: "Fit the model to my grades" }).click();
  const bar = page.getByRole("progressbar", { name: "Fitting progress" });
  await bar.waitFor();
  await emitWhenHeard(page, "memory-model-progress", { done: 30, total: 120 });
  await page.waitForFunction(() => document.querySelector("progress")?.value === 30);

  await page.evaluate(() => window.__finishFit(window.__fitted));
  await page.getByText("Your model predicts your recall 19 % better than the one in use: 0.310 → 0.250 log loss").waitFor();
  await bar.waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Use my model" }).click();
  await page.getByText("Reminders are scheduled by a model fitted to your 900 grades on 2027-01-03.").waitFor();
  await page.getByRole("button", { name: "Go back to the default model" }).click();
  await page.getByText("Reminders are scheduled by the model's default weights").waitFor();
  assert.deepEqual(
    await page.evaluate(() => window.__calls.filter((c) => c.name === "set_memory_model").map((c) => c.args)),
    [{ weights }, { weights: null }],
  );
});

test("a fit no better than the model in use offers nothing to adopt; a cancelled one says nothing", async () => {
  await page.addInitScript((progress) => {
    window.__answers.get_progress = progress;
    window.__answers.get_memory_model = { weights: [], source: "default", fittedAt: null, reviews: 0, grades: 2000, words: 300 };
    window.__answers.optimize_memory_model = { weights: [], reviews: 2000, words: 300, current: { logLoss: 0.3, rmse: 0.05 }, fitted: { logLoss: 0.31, rmse: 0.05 } };
  }, book);
  await page.goto(`${origin}/progress`);
  await page.getByRole("button", { name: "Fit the model to my grades" }).click();
  await page.getByText("A model fitted to your grades predicts your recall no better than the one in use (0.300 → 0.310 log loss), so nothing changes.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Use my model" }).count(), 0);

  await page.evaluate(() => {
    window.__answers.optimize_memory_model = () => Promise.reject("The fit was cancelled");
  });
  const comparison = page.getByText("no better than the one in use");
  await page.getByRole("button", { name: "Fit the model to my grades" }).click();
  // The earlier comparison goes as the fit starts and the button comes back with its answer,
  // in the same drawing as any refusal would be.
  await comparison.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Fit the model to my grades" }).waitFor();
  assert.equal(await page.getByRole("alert").count(), 0);
});

test("relearning steps: written as minutes, saved when left, refused in words when unreadable; the day's count", async () => {
  await page.addInitScript((progress) => {
    window.__answers.get_progress = { ...progress, relearning: 3 };
    window.__answers.get_relearning_count = 1;
    window.__answers.get_preferences = { theme: "system", quietStart: null, quietEnd: null, spaced: true, retention: 0.9, quiz: false, speakReminders: false, language: null, relearningSteps: [10] };
  }, book);
  await page.goto(`${origin}/progress`);
  await page.getByText("3 words to go over again today").waitFor();
  // The word book says so too, and again after each grade.
  await page.goto(`${origin}/`);
  await page.getByText("1 word to go over again today").waitFor();
  await page.evaluate(() => { window.__answers.get_relearning_count = 2; });
  await emitWhenHeard(page, "word-graded", { id: 1, due: "2027-01-04" });
  await page.getByText("2 words to go over again today").waitFor();

  await page.goto(`${origin}/settings`);
  const steps = page.getByLabel("Relearning steps, in minutes");
  await page.waitForFunction(() => document.querySelector("#relearning-steps")?.value === "10");
  await steps.fill("1 min, 10 min");
  await steps.press("Enter");
  await page.waitForFunction(() => window.__calls.some((c) => c.name === "update_preferences"));
  assert.deepEqual(
    await page.evaluate(() => window.__calls.filter((c) => c.name === "update_preferences").map((c) => c.args)),
    [{ relearningSteps: [1, 10] }],
  );
  await steps.fill("1, 0");
  await steps.press("Enter");
  // The refusal is drawn by the same press that would have saved: nothing more was sent.
  await page.getByRole("alert").filter({ hasText: "Write whole minutes from 1 to 1440" }).waitFor();
  assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.name === "update_preferences").length), 1);
});

test("the retention slider shows what the retention costs, worked out again when it rests elsewhere", async () => {
  await page.addInitScript(() => {
    window.__answers.get_preferences = { theme: "system", quietStart: null, quietEnd: null, spaced: true, retention: 0.9, quiz: false, speakReminders: false, language: null, relearningSteps: [10] };
    window.__answers.simulate_workload = ({ retention }) => [0.8, 0.85, 0.9, 0.95, retention]
      .filter((r, i, all) => all.indexOf(r) === i).sort()
      .map((r) => ({ retention: r, reviewsPerDay: Math.round(r * 100) / 4, remembered: r * 1000 }));
  });
  await page.goto(`${origin}/settings`);
  await page.getByText("At 90 %: about 22.5 reviews a day over the next year, and 900 words remembered at its end.").waitFor();
  await page.getByRole("img", { name: "Reviews a day at each retention" }).waitFor();
  await page.locator("#retention").fill("93");
  await page.getByText("At 93 %: about 23.3 reviews a day over the next year, and 930 words remembered at its end.").waitFor();
  assert.deepEqual(
    await page.evaluate(() => window.__calls.filter((c) => c.name === "simulate_workload").map((c) => c.args)),
    [{ retention: 0.9 }, { retention: 0.93 }],
  );
});
