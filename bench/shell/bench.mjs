// Start-up, memory, idle activity and bridge round trip of the program, side by side with
// a bare QtWebEngine program on the same virtual desktop; then the resident program alone:
// started in the background, its window opened cold and warm, and after the window process
// has gone. Prints figures; asserts nothing.
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, processTree, until, windowProcess, windowProcesses } from "../../tests/e2e/lib/desktop.mjs";
import { Page, targets } from "../../tests/e2e/lib/cdp.mjs";

const programs = [
  {
    name: "quillory",
    command: process.env.QUILLORY_BIN,
    url: "quillory://app/",
    title: "Quillory",
    call: "window.__QUILLORY__.invoke('get_settings')",
  },
  {
    name: "bare",
    command: process.env.QUILLORY_BARE_BIN,
    url: "bare://app/",
    title: "Bare",
    call: "window.__BARE__.ping()",
  },
];
const idleSeconds = Number(process.env.QUILLORY_IDLE_SECONDS ?? 30);
// The window process's grace after its last window closes, and a little more.
const graceSeconds = Number(process.env.QUILLORY_GRACE_SECONDS ?? 125);
const startRuns = Number(process.env.QUILLORY_START_RUNS ?? 5);
const tripRounds = Number(process.env.QUILLORY_TRIP_ROUNDS ?? 5);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

// Every process below pid, pid included.
const tree = (pid) => processTree(pid).map((p) => p.pid);

// Each process of the tree with its PSS in KiB; one that ended meanwhile counts nothing.
function pssParts(pid) {
  return processTree(pid).map(({ pid: p, name }) => {
    try {
      return { name, kib: Number(readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]) };
    } catch {
      return { name, kib: 0 };
    }
  });
}

const sumKiB = (parts) => parts.reduce((total, part) => total + part.kib, 0);
const pssKiB = (pid) => sumKiB(pssParts(pid));

// Per thread of the tree: name, context switches, CPU ticks.
function threads(pid) {
  const out = new Map();
  for (const p of tree(pid)) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${p}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const status = readFileSync(`/proc/${p}/task/${tid}/status`, "utf8");
        const stat = readFileSync(`/proc/${p}/task/${tid}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const switches = [...status.matchAll(/ctxt_switches:\s+(\d+)/g)].reduce((n, m) => n + Number(m[1]), 0);
        out.set(`${p}/${tid}`, {
          name: status.match(/^Name:\s+(.*)$/m)[1],
          switches,
          ticks: Number(fields[11]) + Number(fields[12]),
        });
      } catch {}
    }
  }
  return out;
}

async function startOnce(session, program) {
  const run = await session.launch({ command: program.command, waitForPage: false, dataHome: `${session.root}/data-${program.name}` });
  const target = await until(async () => (await targets(run.port).catch(() => [])).find((t) => t.url === program.url), "page", 30000, 5);
  const page = await Page.connect(target.webSocketDebuggerUrl);
  await until(() => page.evaluate(`(${program.call}).then(() => true)`).catch(() => false), "first answer", 30000, 5);
  return { run, page, ms: performance.now() - run.started };
}

async function measure(session, program) {
  const starts = [];
  for (let i = 0; i < startRuns; i++) {
    const { run, page, ms } = await startOnce(session, program);
    starts.push(ms);
    page.close();
    run.child.kill("SIGKILL");
    await run.exited;
  }
  const { run, page } = await startOnce(session, program);
  const pid = run.child.pid;
  await sleep(3000);
  const shownParts = pssParts(pid);
  const shown = sumKiB(shownParts);

  // Rounds of 1,000 sequential calls timed inside the page, ten at a time: the page's clock
  // counts in tenths of a millisecond, so one call alone is mostly rounding. The round least
  // disturbed by the rest of the machine is the figure (one round's median swung 4x between
  // runs here); every round's median is printed beside it.
  const rounds = [];
  for (let r = 0; r < tripRounds; r++) {
    if (r > 0) await sleep(1000);
    rounds.push(await page.evaluate(`(async () => {
      const times = [];
      const begin = performance.now();
      for (let i = 0; i < 100; i++) {
        const t = performance.now();
        for (let j = 0; j < 10; j++) await ${program.call};
        times.push((performance.now() - t) / 10);
      }
      return { times, total: performance.now() - begin };
    })()`));
  }
  const best = rounds.reduce((a, b) => (median(b.times) < median(a.times) ? b : a));

  session.closeWindow(program.title);
  await until(() => !session.isViewable(program.title), "hidden");
  await sleep(3000);
  const hidden = pssKiB(pid);

  const before = threads(pid);
  await sleep(idleSeconds * 1000);
  const after = threads(pid);
  let switches = 0;
  let ticks = 0;
  const busy = [];
  for (const [key, now] of after) {
    const then = before.get(key) ?? { switches: 0, ticks: 0 };
    const ds = now.switches - then.switches;
    const dt = now.ticks - then.ticks;
    switches += ds;
    ticks += dt;
    if (ds > 0) busy.push(`${now.name}:${ds}`);
  }
  page.close();
  run.child.kill("SIGKILL");
  await run.exited;
  return {
    startMedianMs: median(starts),
    startRunsMs: starts.map((x) => Math.round(x)),
    pssShownMiB: shown / 1024,
    pssShownParts: shownParts.map(({ name, kib }) => `${name} ${(kib / 1024).toFixed(1)}`),
    pssHiddenMiB: hidden / 1024,
    idleSwitches: switches,
    idleCpuMs: ticks * 10,
    idleWakingThreads: busy.sort(),
    tripMedianMs: median(best.times),
    tripP99Ms: quantile(best.times, 0.99),
    tripMeanMs: best.total / 1000,
    tripRoundMediansMs: rounds.map((round) => median(round.times)),
  };
}

// The resident program alone: the tray without windows, a window opened from it, and the
// window process gone again.
async function resident(session) {
  const out = {};
  const dataHome = `${session.root}/data-resident`;
  const trayStarts = [];
  for (let i = 0; i < startRuns; i++) {
    const run = await session.launch({ command: process.env.QUILLORY_BIN, args: ["--background"], waitForPage: false, dataHome });
    await until(() => session.trayIcons().length === 1, "the tray icon", 30000, 2);
    trayStarts.push(performance.now() - run.started);
    run.child.kill("SIGKILL");
    await run.exited;
    await until(() => session.trayIcons().length === 0, "no tray icon", 30000, 20);
  }
  out.trayMs = median(trayStarts);
  const run = await session.launch({ command: process.env.QUILLORY_BIN, args: ["--background"], waitForPage: false, dataHome });
  await until(() => session.trayIcons().length === 1, "the tray icon");
  await sleep(3000);
  out.backgroundPssMiB = pssKiB(run.child.pid) / 1024;

  // "Open" from the tray menu (the upper of its two items); painted: a frame of the page with
  // its content, and the window on screen.
  const open = async ({ warm = false } = {}) => {
    // A window process still alive has its page already: it is told to note, by its own
    // clock, the second frame after it is shown again (the first one with it on screen).
    let early = null;
    if (warm) {
      const target = (await targets(run.port)).find((t) => t.url === "quillory://app/");
      early = await Page.connect(target.webSocketDebuggerUrl);
      await early.evaluate(`window.__shownAt = 0;
        document.addEventListener("visibilitychange", () => {
          if (document.visibilityState === "visible") {
            requestAnimationFrame(() => requestAnimationFrame(() => { window.__shownAt = performance.timeOrigin + performance.now(); }));
          }
        }); document.visibilityState`);
    }
    const choose = await session.trayMenu();
    const began = performance.now();
    choose("Open");
    // On screen, and the page's first contentful paint by the page's own clock (free of the
    // debugging connection's delay); a window process still alive painted its page earlier, so
    // there the frame after it is shown is the figure.
    await until(() => session.isViewable("Quillory"), "shown", 30000, 2);
    const shown = performance.now() - began;
    if (early) {
      const at = await until(() => early.evaluate("window.__shownAt").catch(() => 0), "the shown frame", 5000, 5).catch(() => 0);
      return { page: early, ms: at ? at - (performance.timeOrigin + began) : shown, polled: shown };
    }
    const target = await until(async () => (await targets(run.port).catch(() => [])).find((t) => t.url === "quillory://app/"), "page", 30000, 5);
    const page = await Page.connect(target.webSocketDebuggerUrl);
    const paint = await until(() => page.evaluate(`(() => {
      const p = performance.getEntriesByName("first-contentful-paint")[0];
      return p ? performance.timeOrigin + p.startTime : 0;
    })()`).catch(() => 0), "the first paint", 30000, 5);
    const painted = paint - (performance.timeOrigin + began);
    return { page, ms: Math.max(shown, painted), polled: shown };
  };
  // Cold again and again: each time the window process is ended first, as if its grace had run.
  const colds = [];
  for (let i = 0; i < startRuns; i++) {
    const cold = await open();
    colds.push(cold.ms);
    cold.page.close();
    if (i === startRuns - 1) break;
    process.kill(windowProcess(run).pid, "SIGKILL");
    await until(() => windowProcesses(run).length === 0, "no window process", 10000);
    await sleep(1000);
  }
  out.openColdMs = median(colds);
  out.openColdRunsMs = colds.map((x) => Math.round(x));
  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "hidden");
  const warm = await open({ warm: true });
  out.openWarmMs = warm.ms;
  out.openWarmPolledMs = warm.polled;
  warm.page.close();
  session.closeWindow("Quillory");
  await until(() => !session.isViewable("Quillory"), "hidden");
  await sleep(graceSeconds * 1000);
  out.closedPssMiB = pssKiB(run.child.pid) / 1024;
  out.closedProcesses = tree(run.child.pid).length;

  // Our own threads only: the resident program, reminders off, no window process.
  const before = threads(run.child.pid);
  await sleep(60 * 1000);
  const after = threads(run.child.pid);
  out.idleWakeups = 0;
  out.idleWaking = [];
  for (const [key, now] of after) {
    const ds = now.switches - (before.get(key)?.switches ?? 0);
    out.idleWakeups += ds;
    if (ds > 0) out.idleWaking.push(`${now.name}:${ds}`);
  }
  run.child.kill("SIGKILL");
  await run.exited;
  return out;
}

const session = await Session.start();
try {
  const results = {};
  for (const program of programs) results[program.name] = await measure(session, program);
  const q = results.quillory;
  const b = results.bare;
  const row = (label, key, digits = 1) =>
    console.log(`${label.padEnd(50)} ${q[key].toFixed(digits).padStart(10)} ${b[key].toFixed(digits).padStart(10)} ${(q[key] / b[key]).toFixed(2).padStart(8)}x`);
  console.log(`${"".padEnd(50)} ${"quillory".padStart(10)} ${"bare".padStart(10)} ${"ratio".padStart(9)}`);
  row("start to first answer, median (ms)", "startMedianMs");
  row("PSS of the tree, window shown (MiB)", "pssShownMiB");
  row("PSS of the tree, window hidden (MiB)", "pssHiddenMiB");
  row(`context switches over ${idleSeconds} s idle`, "idleSwitches", 0);
  row(`CPU time over ${idleSeconds} s idle (ms)`, "idleCpuMs", 0);
  row(`round trip, median of tens, best of ${tripRounds} (ms)`, "tripMedianMs", 3);
  row("round trip, p99 of tens, that round (ms)", "tripP99Ms", 3);
  row("round trip, mean of 1000, that round (ms)", "tripMeanMs", 3);
  console.log("start runs (ms):", JSON.stringify({ quillory: q.startRunsMs, bare: b.startRunsMs }));
  const roundMedians = (x) => x.tripRoundMediansMs.map((ms) => Number(ms.toFixed(3)));
  console.log("round trip, each round's median (ms):", JSON.stringify({ quillory: roundMedians(q), bare: roundMedians(b) }));
  console.log("PSS by process, window shown (MiB):", JSON.stringify({ quillory: q.pssShownParts, bare: b.pssShownParts }));
  console.log("threads that woke while idle:", JSON.stringify({ quillory: q.idleWakingThreads, bare: b.idleWakingThreads }));

  const r = await resident(session);
  const line = (label, value, against = "") => console.log(`${label.padEnd(52)} ${value.padStart(10)} ${against}`);
  console.log("\nthe resident program");
  line("exec -> tray icon shown, --background, median (ms)", r.trayMs.toFixed(0), "(aim <= 150)");
  line("PSS of the tree, started with --background (MiB)", r.backgroundPssMiB.toFixed(1), "(aim <= 30)");
  line(`PSS of the tree, window closed ${graceSeconds} s earlier (MiB)`, r.closedPssMiB.toFixed(1),
    `(aim <= 30; ${r.closedProcesses} process${r.closedProcesses === 1 ? "" : "es"})`);
  line("PSS of the tree, window open, / bare window", (q.pssShownMiB / b.pssShownMiB).toFixed(2) + "x", "(aim <= 1.15x)");
  line("Open -> main page painted, cold, median (ms)", r.openColdMs.toFixed(0),
    `${(r.openColdMs / b.startMedianMs).toFixed(2)}x the bare window's start (aim <= 1.2x; runs ${JSON.stringify(r.openColdRunsMs)})`);
  line("Open -> painted, window process alive (ms)", r.openWarmMs.toFixed(0),
    `(aim <= 100; seen on screen by polling the display: ${r.openWarmPolledMs.toFixed(0)})`);
  line("round trip through the channel, best round (ms)", q.tripMedianMs.toFixed(3),
    `${(q.tripMedianMs / b.tripMedianMs).toFixed(2)}x the bare window's in-process call`);
  line("wake-ups of the resident program's threads over 60 s", String(r.idleWakeups), JSON.stringify(r.idleWaking));
} finally {
  await session.stop();
}
