// The program's fit of the memory model, held against the model's reference optimizer (the
// authors' own, as the npm registry ships it) on the same simulated grade logs: trained on
// the same four words in five, both judged by the reference's own evaluation on the fifth.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { FSRSBinding, FSRSBindingItem, FSRSBindingReview, computeParameters } from "@open-spaced-repetition/binding";


const fitProgram = process.env.QUILLORY_FIT_PROGRAM;
if (!fitProgram) throw new Error("QUILLORY_FIT_PROGRAM names the build's quillory_fit_memory_model");

// A learner unlike the model's average one, so that a fit that only returns the defaults fails.
const learner = [0.5, 1.8, 3.5, 12.0, 5.8, 0.9, 2.2, 0.02, 1.6, 0.2, 1.0, 1.7, 0.08, 0.35, 1.9, 0.45, 2.3, 0.6, 0.15, 0.08, 0.25];
const gradeNames = { 1: "again", 2: "hard", 3: "good", 4: "easy" };

function random(seed) {
  // mulberry32: the same log on every machine.
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function pick(rand, values, weights) {
  let r = rand();
  for (let i = 0; i < values.length; i++) {
    if ((r -= weights[i]) < 0) return values[i];
  }
  return values[values.length - 1];
}

const factorOf = (w) => Math.pow(0.9, 1 / -w[20]) - 1;
const recallOf = (w, days, stability) => Math.pow(1 + (factorOf(w) * days) / stability, -w[20]);
const intervalOf = (w, stability) => (stability / factorOf(w)) * (Math.pow(0.9, 1 / -w[20]) - 1);

// Words graded by a learner whose memory follows `weights`: reviews near the interval the
// model gives, with a spread, Again sometimes gone over again the same day, and long breaks.
function simulate({ seed, words, gradesPerWord, sameDay, breaks }) {
  const rand = random(seed);
  const model = new FSRSBinding(learner);
  const log = [];
  for (let n = 0; n < words; n++) {
    let day = Math.floor(rand() * 60);
    let grade = pick(rand, [1, 2, 3, 4], [0.25, 0.15, 0.45, 0.15]);
    let memory = model.nextStates(null, 0.9, 0)[gradeNames[grade]].memory;
    const history = [[day, grade]];
    while (history.length < gradesPerWord) {
      let elapsed;
      if (grade === 1 && rand() < sameDay) {
        elapsed = 0;
      } else {
        elapsed = Math.max(1, Math.round(intervalOf(learner, memory.stability) * (0.6 + 0.8 * rand())));
        if (rand() < breaks) elapsed *= 4 + Math.floor(rand() * 7);
      }
      const recalled = elapsed === 0 ? rand() < 0.85 : rand() < recallOf(learner, elapsed, memory.stability);
      grade = recalled ? pick(rand, [2, 3, 4], [0.15, 0.7, 0.15]) : 1;
      memory = model.nextStates(memory, 0.9, elapsed)[gradeNames[grade]].memory;
      day += elapsed;
      history.push([day, grade]);
    }
    log.push(history);
  }
  return log;
}

// The reference's items: one for each grade on a later day than the one before it, holding the
// grades before it (a grade the same day is predicted by no forgetting curve).
function itemsOf(words) {
  const items = [];
  for (const history of words) {
    const reviews = history.map(([day, grade], i) => new FSRSBindingReview(grade, i === 0 ? 0 : day - history[i - 1][0]));
    for (let i = 2; i <= reviews.length; i++) {
      if (reviews[i - 1].deltaT > 0) items.push(new FSRSBindingItem(reviews.slice(0, i)));
    }
  }
  return items;
}

// The log loss of the recall each weight set predicts before every grade on a later day, and
// the RMSE of the recall binned by prediction, both by the reference's own model.
function score(weights, words) {
  const model = new FSRSBinding(weights);
  let loss = 0;
  let count = 0;
  const bins = Array.from({ length: 20 }, () => ({ predicted: 0, actual: 0, n: 0 }));
  for (const history of words) {
    let memory = null;
    history.forEach(([day, grade], i) => {
      const elapsed = i === 0 ? 0 : day - history[i - 1][0];
      if (i > 0 && elapsed > 0) {
        const p = Math.min(Math.max(recallOf(weights, elapsed, memory.stability), 1e-6), 1 - 1e-6);
        const recalled = grade > 1;
        loss -= recalled ? Math.log(p) : Math.log(1 - p);
        count++;
        const bin = bins[Math.min(19, Math.floor(p * 20))];
        bin.predicted += p;
        bin.actual += recalled ? 1 : 0;
        bin.n++;
      }
      memory = model.nextStates(memory, 0.9, elapsed)[gradeNames[grade]].memory;
    });
  }
  const squares = bins.reduce((sum, b) => (b.n ? sum + ((b.predicted - b.actual) / b.n) ** 2 * b.n : sum), 0);
  return { logLoss: loss / count, rmseBins: Math.sqrt(squares / count) };
}

function ourFit(words) {
  const answer = execFileSync(fitProgram, { input: JSON.stringify({ words }), maxBuffer: 1 << 26 });
  return JSON.parse(answer.toString());
}

async function compare(name, log) {
  const seen = log.filter((_, i) => i % 5 !== 4);
  const unseen = log.filter((_, i) => i % 5 === 4);
  const seenItems = itemsOf(seen);

  const started = performance.now();
  const reference = await computeParameters(seenItems, { enableShortTerm: true });
  const referenceSeconds = (performance.now() - started) / 1000;
  const ours = ourFit(seen);

  const referenceScore = score(reference, unseen);
  const ourScore = score(ours.weights, unseen);
  const grades = log.reduce((sum, history) => sum + history.length, 0);
  console.log(
    `${name}: ${grades} grades on ${log.length} words; log loss on unseen words: ours ${ourScore.logLoss.toFixed(5)}` +
      ` (${ours.seconds.toFixed(2)} s), reference ${referenceScore.logLoss.toFixed(5)} (${referenceSeconds.toFixed(2)} s);` +
      ` RMSE ours ${ourScore.rmseBins.toFixed(4)}, reference ${referenceScore.rmseBins.toFixed(4)}`,
  );
  assert.ok(
    ourScore.logLoss <= referenceScore.logLoss * 1.01,
    `${name}: our log loss ${ourScore.logLoss} is more than 1 % above the reference's ${referenceScore.logLoss}`,
  );
  return { ours: ours.weights, reference, unseen };
}

// The interval after each word's last grade, replayed under some weights.
function lastIntervals(weights, words) {
  const model = new FSRSBinding(weights);
  return words.map((history) => {
    let memory = null;
    history.forEach(([day, grade], i) => {
      memory = model.nextStates(memory, 0.9, i === 0 ? 0 : day - history[i - 1][0])[gradeNames[grade]].memory;
    });
    return intervalOf(weights, memory.stability);
  });
}

test("a log of 100,000 grades: as good as the reference, and the learner's intervals recovered", async () => {
  const log = simulate({ seed: 1, words: 10_000, gradesPerWord: 10, sameDay: 0.3, breaks: 0.05 });
  const { ours, reference, unseen } = await compare("100,000 grades", log);
  const truth = lastIntervals(learner, unseen);
  const medianGap = (weights) => {
    const fitted = lastIntervals(weights, unseen);
    const gaps = truth.map((days, i) => Math.abs(fitted[i] / days - 1)).sort((a, b) => a - b);
    return gaps[Math.floor(gaps.length / 2)];
  };
  const median = medianGap(ours);
  console.log(
    `100,000 grades: the median word's interval is ${(median * 100).toFixed(2)} % from the learner's own` +
      ` (the reference's: ${(medianGap(reference) * 100).toFixed(2)} %)`,
  );
  assert.ok(median <= 0.05, `the median word's interval is ${(median * 100).toFixed(2)} % from the true one`);
});

test("a small log of 500 grades: as good as the reference", async () => {
  await compare("500 grades", simulate({ seed: 2, words: 100, gradesPerWord: 5, sameDay: 0.3, breaks: 0.05 }));
});

test("a log of same-day grades and long breaks: as good as the reference", async () => {
  await compare("same day and breaks", simulate({ seed: 3, words: 2_000, gradesPerWord: 8, sameDay: 0.8, breaks: 0.25 }));
});
