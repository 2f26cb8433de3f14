// Quit from the tray in each state the program can be in: the time from the click on Quit to
// the last process of its tree gone, the median of QUILLORY_QUIT_RUNS runs (3) per state, and
// the program's exit status. Run from tests/e2e with QUILLORY_BIN, QUILLORY_E2E_BIN and
// QUILLORY_NOTIFICATION_RECORDER set (bench/shell/run.sh --quit does).
import { Session, alive, processTree, until, testProgram, windowProcess } from "../../tests/e2e/lib/desktop.mjs";

const runs = Number(process.env.QUILLORY_QUIT_RUNS ?? 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const silent = { delay: 3600 };

// Each state: how the program is started and brought there; `quit` clicks Quit on the menu.
const states = [
  ["idle (--background, no window process)", async (session) => {
    const run = await session.launch({ args: ["--background"], waitForPage: false });
    await until(() => session.trayIcons().length === 1, "the tray icon");
    return run;
  }],
  ["window open", (session) => session.launch()],
  ["speech loaded", async (session) => {
    const run = await session.launch();
    await run.main.invoke("get_voices");
    return run;
  }],
  ["speaking", async (session) => {
    const run = await session.launch();
    const said = session.spokenCount();
    await run.main.invoke("speak", { text: "a sentence long enough to be still under way when the program is told to end ".repeat(8), language: "en" });
    await until(() => session.spokenCount() > said, "the words sent to the speech service");
    return run;
  }],
  ["import in flight", async (session) => {
    const run = await session.launch();
    const lines = Array.from({ length: 400000 }, (_, i) => `w${i},m${i},big`).join("\n");
    run.main.invoke("import_words", { text: lines, topic: null, dryRun: false }).catch(() => undefined);
    // Answered after the import was taken: the channel keeps the order.
    await run.main.invoke("get_topics");
    return run;
  }],
  ["request in flight (a server that never answers)", async (session) => {
    session.answer({ "/app-configs": silent, "/users/me": silent });
    const seen = session.accountRequests().length;
    const run = await session.launch({ command: testProgram });
    await until(() => session.accountRequests().slice(seen).some((r) => r.path === "/api/v1/app-configs"), "the update check waiting on the server");
    return run;
  }],
  ["window process starting", async (session, quit) => {
    const run = await session.launch({ args: ["--background"], waitForPage: false });
    await until(() => session.trayIcons().length === 1, "the tray icon");
    const choose = await session.trayMenu();
    // A second launch asks for the window; Quit is chosen as its process appears.
    const second = await session.launch({ waitForPage: false });
    await until(() => windowProcess(run), "the window process started", 20000, 1);
    quit.choose = choose;
    await second.exited;
    return run;
  }],
];

const session = await Session.start();
try {
  await session.startSpeech();
  await session.startAccountServer();
  console.log(`${"quit, click to process tree gone".padEnd(52)} ${"median ms".padStart(10)}  runs (ms), exit status`);
  for (const [name, reach] of states) {
    const times = [];
    const statuses = new Set();
    for (let i = 0; i < runs; i += 1) {
      const quit = {};
      const run = await reach(session, quit);
      const tree = processTree(run.child.pid).map((p) => p.pid);
      const choose = quit.choose ?? (await session.trayMenu());
      const asked = performance.now();
      choose("Quit");
      await until(() => tree.every((pid) => !alive(pid)), `${name}: every process gone`, 60000, 5);
      times.push(performance.now() - asked);
      const exit = await run.exited;
      statuses.add(exit.signal ?? exit.code);
    }
    console.log(`${name.padEnd(52)} ${median(times).toFixed(0).padStart(10)}  ${times.map((t) => t.toFixed(0)).join(", ")}; ${[...statuses].join(", ")}`);
  }
} finally {
  await session.stop();
}
