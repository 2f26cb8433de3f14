// Spaced repetition's costs: the reminder's draw with it on, at each step of its order (a due
// word, a new word, the least recalled), beside the draw with it off; and "grade_word" through
// the dispatcher. A book of N words in one active topic, half of them graded.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "commands/learning_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/wake_channel.hpp"
#include "db/operations.hpp"
#include "db/reviews.hpp"
#include "db/word_store.hpp"
#include "support/recording_desktop.hpp"

namespace quillory {
namespace {

void must(const Result<void>& done) {
    if (!done) {
        std::fprintf(stderr, "bench set-up failed: %s\n", done.error().c_str());
        std::abort();
    }
}

constexpr std::int64_t today = 20000;

struct Fixture {
    std::filesystem::path folder;
    std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
    std::shared_ptr<DbState> db;
    std::unique_ptr<Dispatcher> dispatcher;
    WakeReceiver receiver;

    explicit Fixture(std::int64_t words, std::pair<WakeSender, WakeReceiver> channel = make_wake_channel())
        : receiver(std::move(channel.second)) {
        folder = std::filesystem::temp_directory_path() /
                 ("quillory-review-bench-" + std::to_string(getpid()) + "-" + std::to_string(words));
        std::filesystem::remove_all(folder);
        db = *db::open_word_store(folder);
        states->manage(db);
        states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(channel.first)}));
        states->manage<Desktop>(std::make_shared<test::RecordingDesktop>());
        states->manage(std::make_shared<learning::LocalClock>(learning::LocalClock{[] { return learning::LocalMoment{today, 43200}; }}));
        // Tasks run where they are dispatched: the benchmark times the command itself.
        dispatcher = std::make_unique<Dispatcher>(states, [](Work, std::function<void()> task) { task(); });
        commands::add_learning_commands(*dispatcher);
        auto c = db->lock();
        must((*c)->execute_batch("BEGIN"));
        for (std::int64_t i = 0; i < words; ++i) {
            must(db::add_word(**c, "word" + std::to_string(i), "meaning", "bench"));
        }
        // Every other word graded over the last 200 days, its due day spread around today.
        must((*c)->execute_batch(
            ("INSERT INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
             "SELECT id, 1 + id % 50, 5, CURRENT_TIMESTAMP, " + std::to_string(today) + " - id % 200, " +
             std::to_string(today) + " - 100 + id % 200, 3, 0 FROM words WHERE id % 2 = 0")
                .c_str()));
        must((*c)->execute_batch("UPDATE topics SET is_active = 1; COMMIT"));
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture(std::int64_t words) {
    static std::map<std::int64_t, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[words];
    if (!slot) slot = std::make_unique<Fixture>(words);
    return *slot;
}

// range(1): 0 a due word exists; 1 none due, new words left (the draw falls to a random new
// word); 2 neither, every word graded (the least recalled of all).
void Draw_Spaced(benchmark::State& state) {
    auto& f = fixture(state.range(0));
    const std::int64_t day = state.range(1) == 0 ? today : today - 200;
    auto c = f.db->lock();
    if (state.range(1) == 2) {
        must((*c)->execute_batch(
            "INSERT INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
            "SELECT id, 1 + id % 50, 5, CURRENT_TIMESTAMP, 19900, 20100, 1, 0 FROM words WHERE id % 2 = 1"));
    }
    for (auto _ : state) {
        auto word = db::draw_review_word(**c, day);
        if (!word || !*word) state.SkipWithError("no word drawn");
        benchmark::DoNotOptimize(word);
    }
    if (state.range(1) == 2) must((*c)->execute_batch("DELETE FROM word_memory WHERE word_id % 2 = 1"));
    state.SetLabel(state.range(1) == 0 ? "due" : state.range(1) == 1 ? "new" : "least recalled");
}
BENCHMARK(Draw_Spaced)->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// The draw with spaced repetition off, as the scheduler runs it.
void Draw_Random(benchmark::State& state) {
    auto& f = fixture(state.range(0));
    auto c = f.db->lock();
    for (auto _ : state) {
        auto query = (*c)->cached(
            "SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at\n"
            "FROM words w\nJOIN topics t ON w.topic = t.topic\nWHERE t.is_active = 1\nORDER BY RANDOM()\nLIMIT 1");
        auto step = (*query)->step();
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(Draw_Random)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Dispatcher_GradeWord(benchmark::State& state) {
    auto& f = fixture(state.range(0));
    std::int64_t id = 1;
    for (auto _ : state) {
        const std::string args = R"({"id":)" + std::to_string(id) + R"(,"grade":"good"})";
        id = id % state.range(0) + 1;
        bool ok = false;
        f.dispatcher->dispatch("grade_word", args, [&](Answer answer) { ok = answer.ok; });
        if (!ok) state.SkipWithError("grade_word failed");
    }
}
BENCHMARK(Dispatcher_GradeWord)->Arg(100000)->Unit(benchmark::kMicrosecond);

// "get_progress" with a year of reminders, one a minute through the day: half a million lines
// of the log, a streak of a year.
void Dispatcher_GetProgress(benchmark::State& state) {
    auto& f = fixture(1000);
    {
        auto c = f.db->lock();
        must((*c)->execute_batch(
            ("DELETE FROM reminder_log;\n"
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(state.range(0) - 1) + ")\n"
             "INSERT INTO reminder_log (word_id, topic, shown_at)\n"
             "SELECT 1 + i % 1000, 'bench', datetime('now', '-' || (i * 60) || ' seconds') FROM n")
                .c_str()));
    }
    for (auto _ : state) {
        bool ok = false;
        f.dispatcher->dispatch("get_progress", "{}", [&](Answer answer) { ok = answer.ok; });
        if (!ok) state.SkipWithError("get_progress failed");
    }
}
BENCHMARK(Dispatcher_GetProgress)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
