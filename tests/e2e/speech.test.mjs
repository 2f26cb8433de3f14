// Spoken words through the system's real speech service: speech-dispatcher with espeak-ng,
// playing into a null sink whose monitor is recorded and measured. A French word is heard in
// a French voice, a reminder is read aloud when asked, and without a speech service the
// program says so and keeps reminding.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { Session, until, testProgram } from "./lib/desktop.mjs";
import { Ui } from "./lib/ui.mjs";

let session;

// A machine whose sound PipeWire serves has no PulseAudio server to listen with (the set-up
// leaves PipeWire alone); the tests that hear are skipped there, saying why.
const noSoundServer = (() => {
  try {
    execFileSync("pulseaudio", ["--version"], { stdio: "ignore" });
    return false;
  } catch {
    return "no PulseAudio server to listen with (this machine's sound is PipeWire's)";
  }
})();

after(async () => {
  await session?.stop();
});

const speechLog = () =>
  readdirSync(session.speechLog).map((name) => readFileSync(join(session.speechLog, name), "utf8")).join("\n");

test("a topic's language picks a French voice, and its word is heard", { skip: noSoundServer }, async () => {
  session = await Session.start();
  await session.startSpeech();
  const run = await session.launch();
  const page = run.main;
  await page.invoke("add_word", { word: "bonjour", meaning: "hello", topic: "Français" });
  const topicId = (await page.invoke("get_topics")).value[0].id;
  assert.deepEqual(await page.invoke("set_topic_language", { id: topicId, language: "fr" }), { ok: true, value: null });
  assert.deepEqual((await page.invoke("get_topic_languages")).value, [{ topicId, language: "fr" }]);

  const asked = performance.now();
  const voicesAnswer = page.invoke("get_voices");
  // The engine starts on a thread of its own: other commands are answered meanwhile.
  await page.invoke("get_topics");
  const meanwhile = performance.now() - asked;
  const voices = (await voicesAnswer).value;
  const first = performance.now() - asked;
  await page.invoke("get_voices");
  const again = performance.now() - asked - first;
  const spokenAt = performance.now();
  await page.invoke("speak", { text: "", language: "fr" });
  console.log(`get_voices: ${voices.length} voices in ${Math.round(first)} ms, then ${Math.round(again)} ms; speak answered in ${Math.round(performance.now() - spokenAt)} ms; get_topics meanwhile in ${Math.round(meanwhile)} ms`);
  assert.ok(voices.some((v) => v.language.startsWith("fr")), JSON.stringify(voices.slice(0, 20)));
  const sorted = [...voices].sort((a, b) => (a.language + "\u0000" + a.name < b.language + "\u0000" + b.name ? -1 : 1));
  assert.deepEqual(voices, sorted, "by language, then name");

  const heard = await session.recordSound(async () => {
    assert.deepEqual(await page.invoke("speak", { text: "bonjour", language: "fr" }), { ok: true, value: null });
  });
  // "bonjour" spoken: sound, not silence, for about as long as a word takes.
  assert.ok(heard.rms > 0.005 && heard.peak > 0.05, JSON.stringify(heard));
  assert.ok(heard.seconds > 0.2 && heard.seconds < 3, JSON.stringify(heard));
  console.log(`heard "bonjour": ${JSON.stringify(heard)}`);
  // The service was asked for French.
  // The service was asked for French, and the voice set when the word was sent was a French one.
  const told = speechLog().split("\n").filter((line) => /DATA:\|(SET SELF (LANGUAGE|SYNTHESIS_VOICE)|speak\s*$)/.test(line));
  const spoken = told.findLastIndex((line) => /DATA:\|speak\s*$/.test(line));
  assert.ok(spoken > 0, told.slice(-10).join("\n"));
  const before = told.slice(0, spoken);
  assert.match(before.findLast((line) => line.includes("SET SELF LANGUAGE")), /LANGUAGE fr\b/);
  assert.match(before.findLast((line) => line.includes("SYNTHESIS_VOICE")), /VOICE French \(France\)/);

  assert.deepEqual(await page.invoke("speak", { text: "bonjour", language: "fr_FR" }), { ok: false, value: '"fr_FR" is not a language tag' });
  assert.deepEqual(await page.invoke("speak", { text: "nuqneH", language: "tlh" }), { ok: false, value: "No voice speaks tlh" });
  assert.deepEqual(await page.invoke("stop_speaking", {}), { ok: true, value: null });

  // The user's way: the speaker before the word in its word book.
  const ui = new Ui(page);
  await ui.reload();  // the topic was added behind the page's back
  await ui.click("a", "Français");
  await until(() => ui.js(`document.querySelector('button[aria-label="Speak bonjour"]')?.disabled === false`), "the speaker");
  const clicked = await session.recordSound(() => ui.click("button", "Speak bonjour"));
  assert.ok(clicked.rms > 0.005 && clicked.seconds > 0.2 && clicked.seconds < 3, JSON.stringify(clicked));
});

test("with reading aloud on, each reminder's word is heard as it appears", { skip: noSoundServer }, async () => {
  await session?.stop();
  session = await Session.start();
  await session.startSpeech();
  await session.startAccountServer();  // the test build, for its short minute, needs one
  const run = await session.launch({ command: testProgram, minuteMs: 2000 });
  const page = run.main;
  await page.invoke("add_word", { word: "merci", meaning: "thank you", topic: "Français" });
  await page.invoke("toggle_topic", { topic: "Français" });
  const topicId = (await page.invoke("get_topics")).value[0].id;
  await page.invoke("set_topic_language", { id: topicId, language: "fr-FR" });
  assert.equal((await page.invoke("update_preferences", { speakReminders: true })).ok, true);
  assert.equal((await page.invoke("get_preferences")).value.speakReminders, true);

  const ours = () => session.notifications.filter((n) => n.app_name === "Quillory");
  const heard = await session.recordSound(async () => {
    await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
    await until(() => ours().length >= 1, "a reminder", 20000);
    await page.invoke("update_settings", { intervalMinutes: 1, isActive: false });
  }, 9000);  // the speech service's first use starts its engine first: a few seconds
  assert.equal(ours()[0].summary, "merci");
  assert.ok(heard.rms > 0.005 && heard.seconds > 0.2, JSON.stringify(heard));
});

test("without a speech service there are no voices, speaking says why, and reminders keep coming", async () => {
  await session?.stop();
  session = await Session.start();
  await session.startAccountServer();
  // The service's address leads nowhere, and nothing is started in its place.
  const run = await session.launch({ command: testProgram, minuteMs: 1000, env: { SPEECHD_ADDRESS: `unix_socket:${join(session.root, "none")}` } });
  const page = run.main;
  assert.deepEqual(await page.invoke("get_voices", {}), { ok: true, value: [] });
  assert.deepEqual(await page.invoke("speak", { text: "merci", language: "fr" }), { ok: false, value: "Speech is not available on this system" });
  assert.deepEqual(await page.invoke("speak", { text: "merci", language: null }), { ok: false, value: "Speech is not available on this system" });

  await page.invoke("add_word", { word: "merci", meaning: "thank you", topic: "Français" });
  await page.invoke("toggle_topic", { topic: "Français" });
  await page.invoke("update_preferences", { speakReminders: true });
  await page.invoke("update_settings", { intervalMinutes: 1, isActive: true });
  await until(() => session.notifications.filter((n) => n.app_name === "Quillory").length >= 2, "two reminders", 20000);
});
