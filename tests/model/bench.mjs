// The reference optimizer's time beside ours on the same simulated logs (100,000 and 1,000,000
// grades), each fitting every grade. Prints figures; asserts nothing.
//   QUILLORY_FIT_PROGRAM=build/default/tests/quillory_fit_memory_model npm run bench
import { computeParameters } from "./reference.mjs";
import { simulate, itemsOf, ourFit } from "./simulation.mjs";

for (const [name, words] of [["100,000 grades", 10_000], ["1,000,000 grades", 100_000]]) {
  const log = simulate({ seed: 1, words, gradesPerWord: 10, sameDay: 0.3, breaks: 0.05 });
  const items = itemsOf(log);
  const started = performance.now();
  await computeParameters(items, { enableShortTerm: true });
  const reference = (performance.now() - started) / 1000;
  const ours = ourFit(log);
  console.log(`${name}: reference ${reference.toFixed(2)} s, ours ${ours.seconds.toFixed(2)} s (${(ours.seconds / reference).toFixed(2)} ×)`);
}
