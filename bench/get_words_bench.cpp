// "get_words" through the dispatcher against the same statement run straight on SQLite
// and read into memory: what the command boundary adds on top of the query itself;
// "get_topics" of a book of many topics, which answers every one of them; and the word book's
// own page of 200 words ("get_words_page") of a topic of German words as the table asks for it
// when it opens, sorts by meaning, sorts downwards and searches.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "commands/word_store_commands.hpp"
#include "core/wake_channel.hpp"
#include "db/operations.hpp"
#include "db/word_store.hpp"

namespace quillory {
namespace {

// Set-up writes go through this check: a store that is only half filled would still give timings,
// but of fewer rows than the benchmark's arguments say, so the process stops at the first failed
// write.
void must(const Result<void>& done) {
    if (!done) {
        std::fprintf(stderr, "bench set-up failed: %s\n", done.error().c_str());
        std::abort();
    }
}

// A store in a temporary folder with the word commands on a dispatcher in front of it. The
// channel's sending end moves into the SchedulerHandle, while its receiving end stays in
// `receiver`, so both ends live as long as the fixture does.
struct Fixture {
    std::filesystem::path folder;
    std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
    std::shared_ptr<DbState> db;
    std::unique_ptr<Dispatcher> dispatcher;
    WakeReceiver receiver;

    // `words` words in each of two topics, or with `one_topic_each`, that many topics of one word.
    Fixture(std::int64_t words, bool one_topic_each = false,
            std::pair<WakeSender, WakeReceiver> channel = make_wake_channel())
        : receiver(std::move(channel.second)) {
        // The suffix keeps two fixtures of the same size apart. With 1000 words, get_words uses a
        // folder ending in "-1000" and get_topics one ending in "-1000-topics". Both can be open
        // in one process, and under a shared name the second constructor would delete the first
        // one's files.
        folder = std::filesystem::temp_directory_path() / ("quillory-bench-" + std::to_string(getpid()) + "-" +
                                                           std::to_string(words) + (one_topic_each ? "-topics" : ""));
        // A process id can come round again, so a folder left by an aborted run is cleared before
        // the store is opened. A folder that does not exist is no error here.
        std::filesystem::remove_all(folder);
        db = *db::open_word_store(folder);
        states->manage(db);
        states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(channel.first)}));
        dispatcher = std::make_unique<Dispatcher>(states, nullptr);
        commands::add_word_store_commands(*dispatcher);
        // Held to the end of the constructor, so the lock is free again before a benchmark
        // dispatches its first command.
        auto c = db->lock();
        // One transaction around the inserts, so that SQLite does not commit them row by row,
        // which would make filling 100,000 words very slow.
        must((*c)->execute_batch("BEGIN"));
        if (one_topic_each) {
            for (std::int64_t i = 0; i < words; ++i) must(db::add_word(**c, "word", "meaning", "topic " + std::to_string(i)));
            must((*c)->execute_batch("COMMIT"));
            return;
        }
        // A second topic of the same size, so the query has rows to skip.
        for (const char* topic : {"bench", "other"}) {
            for (std::int64_t i = 0; i < words; ++i) {
                // Spreads the numbers so that rows do not go in already sorted. 7919 shares no
                // factor with 1000, 10000 or 100000, so every number below `words` comes up
                // exactly once: for 1000 words the order starts 0, 919, 838, 757. A size divisible
                // by 7919 would give repeats.
                const auto n = std::to_string((i * 7919) % words);
                // Every tenth word ends in "cat", which gives the search case a tenth of the topic
                // to find: of 1000 words, i = 0 gives "word0cat", i = 1 gives "word919" and i = 10
                // gives "word190cat".
                must(db::add_word(**c, "word" + n + (i % 10 == 0 ? "cat" : ""), "meaning of " + n, topic));
            }
        }
        must((*c)->execute_batch("COMMIT"));
    }
    // This body runs before the members are destroyed, so the files are unlinked while the store
    // is still open, which POSIX allows.
    ~Fixture() { std::filesystem::remove_all(folder); }
};

// Google Benchmark may call a benchmark function several times while it settles on an iteration
// count. Keeping the fixtures in a static map means a size is filled once and then shared by the
// dispatcher and the direct benchmarks.
Fixture& fixture(std::int64_t words) {
    static std::map<std::int64_t, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[words];
    if (!slot) {
        slot = std::make_unique<Fixture>(words);
    }
    return *slot;
}

// Turns the benchmark's arguments into a query: {1000, 1, 1} asks for topic 1 by meaning,
// ascending, with the search "cat". Without a search the field is empty, which lets
// Dispatcher_GetWords leave the key out of its JSON.
GetWordsParams params_for(const benchmark::State& state) {
    return {1, state.range(1) == 0 ? "word" : "meaning", "asc",
            state.range(2) == 0 ? std::nullopt : std::optional<std::string>("cat")};
}

void label(benchmark::State& state) {
    state.SetLabel(std::string(state.range(1) == 0 ? "word" : "meaning") + (state.range(2) == 0 ? "" : " search"));
}

void Dispatcher_GetWords(benchmark::State& state) {
    auto& f = fixture(state.range(0));
    const auto p = params_for(state);
    Json args = {{"params", {{"topicId", p.topic_id}, {"sortField", p.sort_field}, {"sortDirection", p.sort_direction}}}};
    if (p.search) {
        args["params"]["search"] = *p.search;
    }
    // The request is serialised once, outside the loop, so the timing covers handling the command
    // but not building its text.
    const std::string text = args.dump();
    std::size_t bytes = 0;
    for (auto _ : state) {
        f.dispatcher->dispatch("get_words", text, [&](Answer a) { bytes = a.json.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    label(state);
}

// The baseline for Dispatcher_GetWords. Locking, preparing, binding, stepping and finalizing all
// happen inside the loop, so the cost of compiling the statement is part of the figure.
void Direct_GetWords(benchmark::State& state) {
    auto& f = fixture(state.range(0));
    const auto p = params_for(state);
    const std::string sql = db::words_query_text(p);
    for (auto _ : state) {
        auto c = f.db->lock();
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2((*c)->handle(), sql.c_str(), -1, &raw, nullptr);
        sqlite3_bind_int64(raw, 1, p.topic_id);
        // SQLITE_STATIC tells SQLite not to copy the text, so this string has to outlive the
        // stepping below; a temporary passed straight to the bind call would leave a dangling
        // pointer.
        const std::string search = p.search.value_or("");
        sqlite3_bind_text(raw, 2, search.c_str(), -1, SQLITE_STATIC);
        std::vector<Word> words;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            // SQLite's pointer is good only until the next step, hence the copy. A NULL column
            // gives a null pointer, which std::string must not be built from, so column 5 is
            // tested for NULL before it is read.
            auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, i))); };
            Word w;
            w.id = sqlite3_column_int64(raw, 0);
            w.word = text(1);
            w.meaning = text(2);
            w.topic = text(3);
            w.times_shown = sqlite3_column_int64(raw, 4);
            if (sqlite3_column_type(raw, 5) != SQLITE_NULL) {
                w.last_shown = text(5);
            }
            w.created_at = text(6);
            words.push_back(std::move(w));
        }
        sqlite3_finalize(raw);
        benchmark::DoNotOptimize(words.data());
    }
    label(state);
}

// Twelve combinations of size, sort column and search, in the order range(0), range(1), range(2)
// that params_for reads. The dispatcher and the direct benchmark both use it, so their results
// pair up line by line.
void sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t words : {1000, 10000, 100000}) {
        for (const std::int64_t column : {0, 1}) {
            for (const std::int64_t search : {0, 1}) {
                b->Args({words, column, search});
            }
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

void Dispatcher_GetTopics(benchmark::State& state) {
    // A map apart from the one in fixture(), since these stores hold one word per topic and could
    // not stand in for the two-topic stores of the same size.
    static std::map<std::int64_t, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[state.range(0)];
    if (!f) f = std::make_unique<Fixture>(state.range(0), true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        f->dispatcher->dispatch("get_topics", "{}", [&](Answer a) { bytes = a.json.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

// Words as a German learner's book has them: capitals, umlauts and ß among plain ones.
struct WordBookFixture {
    std::filesystem::path folder;
    std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
    std::shared_ptr<DbState> db;
    std::unique_ptr<Dispatcher> dispatcher;
    WakeReceiver receiver;

    explicit WordBookFixture(std::int64_t words, std::pair<WakeSender, WakeReceiver> channel = make_wake_channel())
        : receiver(std::move(channel.second)) {
        folder = std::filesystem::temp_directory_path() /
                 ("quillory-bench-book-" + std::to_string(getpid()) + "-" + std::to_string(words));
        std::filesystem::remove_all(folder);
        db = *db::open_word_store(folder);
        states->manage(db);
        states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(channel.first)}));
        dispatcher = std::make_unique<Dispatcher>(states, nullptr);
        commands::add_word_store_commands(*dispatcher);
        const std::array<const char*, 8> stems = {"Straße", "äpfel", "Über", "zug", "Öl", "apfel", "Haus", "müde"};
        auto c = db->lock();
        // The topics are written first because the words go in by plain SQL below. The language
        // row names topic 1, which relies on 'Deutsch' getting the first id; the page benchmark
        // asks for that same id.
        must((*c)->execute_batch("INSERT INTO topics (topic, is_active) VALUES ('Deutsch', 0), ('other', 0); INSERT INTO topic_languages (topic_id, language) VALUES (1, 'de'); BEGIN"));
        auto insert = (*c)->prepare("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
        for (const char* topic : {"Deutsch", "other"}) {
            for (std::int64_t i = 0; i < words; ++i) {
                const auto n = std::to_string((i * 7919) % words);
                // A statement that has been stepped must be reset before SQLite accepts new
                // bindings; on the first round this does nothing.
                insert->reset();
                // The stems repeat every eight words: i = 0 gives "Straße0", i = 1 "äpfel919" and
                // i = 8 "Straße352" when there are 1000 words.
                must(db::bind_all(*insert, stems[static_cast<std::size_t>(i) % stems.size()] + n,
                                  "meaning of " + n + (i % 10 == 0 ? " cat" : ""), std::string(topic)));
                must(db::run_to_end(*insert));
            }
        }
        must((*c)->execute_batch("COMMIT"));
    }
    ~WordBookFixture() { std::filesystem::remove_all(folder); }
};

void Dispatcher_WordBookPage(benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<WordBookFixture>> fixtures;
    auto& f = fixtures[state.range(0)];
    if (!f) f = std::make_unique<WordBookFixture>(state.range(0));
    struct Case {
        const char* label;
        const char* field;
        const char* direction;
        const char* search;
    };
    // range(1) picks a case by its place here, so the list and the second argument list at the
    // registration must keep the same length. The search "strasse" differs from the stored
    // "Straße" in its capital and its ß, so a byte-for-byte comparison would find nothing.
    constexpr std::array<Case, 4> cases = {{{"open", "word", "asc", nullptr},
                                            {"sort by meaning", "meaning", "asc", nullptr},
                                            {"sort downwards", "word", "desc", nullptr},
                                            {"search", "word", "asc", "strasse"}}};
    const auto& chosen = cases[static_cast<std::size_t>(state.range(1))];
    Json params = {{"topicId", 1}, {"sortField", chosen.field}, {"sortDirection", chosen.direction}};
    if (chosen.search != nullptr) params["search"] = chosen.search;
    // Offset 0 with limit 200 asks for the first page whatever the size of the book.
    const std::string text = Json({{"params", params}, {"offset", 0}, {"limit", 200}}).dump();
    std::size_t bytes = 0;
    for (auto _ : state) {
        f->dispatcher->dispatch("get_words_page", text, [&](Answer a) { bytes = a.json.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel(chosen.label);
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(Dispatcher_GetWords)->Apply(sizes);
BENCHMARK(Dispatcher_WordBookPage)
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Dispatcher_GetTopics)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Direct_GetWords)->Apply(sizes);

}  // namespace
}  // namespace quillory

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
