// A plain stand-in for the main window's pages: enough to keep a word book and switch
// reminders until the full pages arrive.
import "./style.css";
import { createWindow, focusWindow, invoke, windowExists } from "./shell";

interface Topic {
  id: number;
  topic: string;
  is_active: boolean;
}
interface Word {
  id: number;
  word: string;
  meaning: string;
}
interface Settings {
  interval_minutes: number;
  is_active: boolean;
}

const root = document.getElementById("root")!;
root.innerHTML = `
  <header><img src="/quillory_logo_1024_square.png" alt="Quillory" /><h1>Quillory</h1>
    <button id="about" type="button" aria-label="About Quillory" title="About Quillory">i</button></header>
  <form id="add">
    <input name="word" placeholder="Word" required />
    <input name="meaning" placeholder="Meaning" required />
    <input name="topic" placeholder="Topic" />
    <button type="submit">Add Word</button>
  </form>
  <section><h2>Topics</h2><ul id="topics"></ul></section>
  <section><h2 id="words-title">Words</h2><ul id="words"></ul></section>
  <form id="settings">
    <label>Interval (minutes) <input name="interval" type="number" min="1" max="1440" step="1" required /></label>
    <label><input name="active" type="checkbox" /> Receive Quillory pings</label>
    <button type="submit">Save Settings</button> <span id="saved"></span>
  </form>
  <footer>${__QUILLORY_VERSION__}</footer>`;

document.addEventListener("contextmenu", (e) => e.preventDefault());

const el = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const report = (what: string) => (error: unknown) => console.error(`Failed to ${what}:`, error);

async function showWords(topic: Topic) {
  const words = await invoke<Word[]>("get_words", {
    params: { topicId: topic.id, sortField: "word", sortDirection: "asc", search: null },
  });
  el("words-title").textContent = `Words of ${topic.topic}`;
  const list = el("words");
  list.replaceChildren(
    ...words.map((w) => {
      const item = document.createElement("li");
      item.textContent = `${w.word} — ${w.meaning}`;
      return item;
    }),
  );
}

async function showTopics() {
  const topics = await invoke<Topic[]>("get_topics");
  el("topics").replaceChildren(
    ...topics.map((t) => {
      const item = document.createElement("li");
      const open = document.createElement("button");
      open.type = "button";
      open.textContent = t.topic;
      open.onclick = () => showWords(t).catch(report("load words"));
      const toggle = document.createElement("input");
      toggle.type = "checkbox";
      toggle.checked = t.is_active;
      toggle.onchange = () => invoke("toggle_topic", { topic: t.topic }).catch(report("toggle topic"));
      item.append(toggle, open);
      return item;
    }),
  );
}

el<HTMLFormElement>("add").addEventListener("submit", (e) => {
  e.preventDefault();
  const form = e.target as HTMLFormElement;
  const data = new FormData(form);
  const text = (key: string) => String(data.get(key) ?? "").trim();
  invoke("add_word", { word: text("word"), meaning: text("meaning"), topic: text("topic") || "general" })
    .then(() => {
      form.reset();
      return showTopics();
    })
    .catch(report("add word"));
});

el<HTMLFormElement>("settings").addEventListener("submit", (e) => {
  e.preventDefault();
  const form = e.target as HTMLFormElement;
  const interval = Number((form.elements.namedItem("interval") as HTMLInputElement).value);
  const active = (form.elements.namedItem("active") as HTMLInputElement).checked;
  invoke("update_settings", { intervalMinutes: interval, isActive: active })
    .then(() => {
      el("saved").textContent = "Saved!";
      setTimeout(() => (el("saved").textContent = ""), 2000);
    })
    .catch(report("save settings"));
});

el("about").addEventListener("click", async () => {
  try {
    if (await windowExists("about")) await focusWindow("about");
    else
      await createWindow("about", {
        url: "/about.html",
        title: "About Quillory",
        width: 360,
        height: 260,
        resizable: false,
        center: true,
      });
  } catch (error) {
    report("open the About window")(error);
  }
});

showTopics().catch(report("load topics"));
invoke<Settings>("get_settings")
  .then((s) => {
    const form = el<HTMLFormElement>("settings");
    (form.elements.namedItem("interval") as HTMLInputElement).value = String(s.interval_minutes);
    (form.elements.namedItem("active") as HTMLInputElement).checked = s.is_active;
  })
  .catch(report("load settings"));
