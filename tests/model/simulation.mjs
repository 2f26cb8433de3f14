// The simulated learner and the grade logs both fits are given, shared by the tests and the
// benchmark.
import { execFileSync } from "node:child_process";
import { FSRSBinding, FSRSBindingItem, FSRSBindingReview } from "./reference.mjs";

// A learner unlike the model's average one, so that a fit that only returns the defaults fails.
export const learner = [0.5, 1.8, 3.5, 12.0, 5.8, 0.9, 2.2, 0.02, 1.6, 0.2, 1.0, 1.7, 0.08, 0.35, 1.9, 0.45, 2.3, 0.6, 0.15, 0.08, 0.25];
export const gradeNames = { 1: "again", 2: "hard", 3: "good", 4: "easy" };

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

export const factorOf = (w) => Math.pow(0.9, 1 / -w[20]) - 1;
export const recallOf = (w, days, stability) => Math.pow(1 + (factorOf(w) * days) / stability, -w[20]);
export const intervalOf = (w, stability) => (stability / factorOf(w)) * (Math.pow(0.9, 1 / -w[20]) - 1);

// Words graded by a learner whose memory follows `weights`: reviews near the interval the
// model gives, with a spread, Again sometimes gone over again the same day, and long breaks.
export function simulate({ seed, words, gradesPerWord, sameDay, breaks }) {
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
export function itemsOf(words) {
  const items = [];
  for (const history of words) {
    const reviews = history.map(([day, grade], i) => new FSRSBindingReview(grade, i === 0 ? 0 : day - history[i - 1][0]));
    for (let i = 2; i <= reviews.length; i++) {
      if (reviews[i - 1].deltaT > 0) items.push(new FSRSBindingItem(reviews.slice(0, i)));
    }
  }
  return items;
}

export function ourFit(words, program = process.env.QUILLORY_FIT_PROGRAM) {
  if (!program) throw new Error("QUILLORY_FIT_PROGRAM names the build's quillory_fit_memory_model");
  const answer = execFileSync(program, { input: JSON.stringify({ words }), maxBuffer: 1 << 26 });
  return JSON.parse(answer.toString());
}

