// The program's fit of the memory model, held against the model's reference optimizer (the
// authors' own, as the npm registry ships it) on the same simulated grade logs: trained on
// the same four words in five, both judged by the reference's own evaluation on the fifth.
import { test } from "node:test";
import assert from "node:assert/strict";
import { FSRSBinding, computeParameters } from "./reference.mjs";
import { learner, gradeNames, recallOf, intervalOf, simulate, itemsOf, ourFit } from "./simulation.mjs";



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
