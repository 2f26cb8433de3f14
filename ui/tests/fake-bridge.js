// Stands in for the program in a plain browser: the web channel the program injects, with
// a bridge that records every call, answers from window.__answers and emits on request.
(() => {
  const signal = () => {
    const handlers = [];
    return { connect: (h) => handlers.push(h), fire: (...args) => handlers.forEach((h) => h(...args)) };
  };
  const answered = signal();
  const event = signal();
  window.__calls = [];
  window.__shellCalls = [];
  window.__answers = { get_user_data: null, get_language: { language: null, systemLanguage: "en", effective: "en" }, get_tray_notice: false, get_notification_notice: false, take_undelivered_answers: [], get_pending_update: null, get_topics: [], get_words: [], get_words_page: { total: 0, offset: 0, words: [] }, get_settings: { id: 1, interval_minutes: 60, is_active: false }, get_autostart: false,
    get_preferences: { theme: "system", quietStart: null, quietEnd: null, spaced: false, retention: 0.9, quiz: false },
    get_known_words: [], get_word_memory: [],
    get_word_book_state: { state: "sound", message: null, backups: [], backupProblem: null }, list_backups: [],
    get_progress: { topics: [], days: [], today: 0, streak: 0, due: 0, gradedToday: 0, recall: null, forecast: [] } };
  window.__answers.get_sync_state = { folder: null, computer: { id: "", name: "desk" }, computers: [], upToDate: false, problem: null, unreadableFiles: [] };
  window.__answers.get_memory_model = { weights: [], source: "default", fittedAt: null, reviews: 0, grades: 0, words: 0 };
  window.__shellAnswers = { window_exists: false, color_scheme: null, quit_app: null };
  const reply = (id, table, name, args) => {
    const answer = table[name];
    Promise.resolve(typeof answer === "function" ? answer(args) : answer ?? null).then(
      (value) => answered.fire(id, true, JSON.stringify(value ?? null)),
      (error) => answered.fire(id, false, JSON.stringify(error)),
    );
  };
  const bridge = {
    invoke(id, name, args) {
      window.__calls.push({ name, args: JSON.parse(args) });
      reply(id, window.__answers, name, JSON.parse(args));
    },
    shell(id, operation, args) {
      window.__shellCalls.push({ operation, args: JSON.parse(args) });
      reply(id, window.__shellAnswers, operation, JSON.parse(args));
    },
    listening(name) {
      window.__listening.add(name);
    },
    answered,
    event,
  };
  window.__listening = new Set();
  window.__emit = (name, payload = null) => event.fire(name, JSON.stringify(payload));
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = class {
    constructor(_transport, ready) {
      setTimeout(() => ready({ objects: { bridge } }), 0);
    }
  };
})();
