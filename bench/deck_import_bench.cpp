// "import_deck" on collections made here, as the flashcard program lays them out: the current
// layout (schema 18 in Zstandard, names `COLLATE unicase`) and schema 11 (JSON in `col`), each
// of 30,000 notes with 300,000 reviews (dry run and import) and of 150,000 notes with
// 1,500,000 reviews (import, and its time against the 30,000-note one); the peak memory beside
// the inflated collection's size; decks from strangers (computed columns, a 16 MB field of
// sound references, a 16 MB nested cloze, 3 million cards) with the time to their refusal or
// end and their peak memory; how long the book is out of the learner's reach while a deck goes
// in; and the time from a cancel to the answer in each phase of an import, its rows' move into
// the book too. Prints figures; asserts nothing.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "commands/deck_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/operations.hpp"
#include "db/word_store.hpp"
#include "decks/deck_archive.hpp"
#include "support/deck_fixtures.hpp"
#include "support/recording_desktop.hpp"

namespace {

using namespace quillory;
namespace fx = quillory::test::decks;
using Clock = std::chrono::steady_clock;

// The process's resident memory now and at its peak since the last reset, in MiB.
std::pair<double, double> memory() {
    // Each label is six characters, so substr(6) leaves the number; stod skips the blanks before
    // it and stops at the unit. The kernel counts in kB, so 20480 becomes 20 MiB. A figure whose
    // line is not found stays 0.
    std::ifstream status("/proc/self/status");
    double now = 0;
    double peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) now = std::stod(line.substr(6)) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::stod(line.substr(6)) / 1024;
    }
    return {now, peak};
}

// Writing 5 sets the kernel's peak resident figure back to the current one. The temporary stream
// closes at the end of the statement, so the reset is done before the caller goes on.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
double mib(std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

fx::Collection big_collection(std::int64_t notes, std::int64_t reviews_per_note) {
    fx::Collection c;
    c.decks = {{1, "Default"}, {2, "Vocabulary::Core"}, {3, "Vocabulary::Extra"}};
    c.types = {{10, "Basic", {"Front", "Back"}}, {11, "Basic (and reversed card)", {"Front", "Back", "Example"}}};
    constexpr std::int64_t first_day = 19500;
    for (std::int64_t i = 0; i < notes; ++i) {
        // Even notes carry markup and take type 11 and deck 2; odd ones are plain, with type 10
        // and deck 3.
        const bool html = i % 2 == 0;
        const std::string n = std::to_string(i);
        // Each note has one card, numbered 100000 + i * 2. The reviews below refer to it by the
        // same sum, so the two must change together.
        c.notes.push_back({1000 + i, html ? 11 : 10,
                           {"word" + n, html ? "<b>meaning</b> of word&nbsp;" + n + "<br>a second line [sound:w" + n + ".mp3]"
                                             : "meaning of word " + n,
                            "an example sentence"},
                           {{100000 + i * 2, 0, 2 + i % 2, 0, i % 50 == 0 ? -1 : 0}}});
        for (std::int64_t r = 0; r < reviews_per_note; ++r) {
            // The test for 1 comes first. Ten reviews get 3, 3, 3, 1, 4, 3, 3, 3, 3, 4.
            const int ease = r % 7 == 3 ? 1 : r % 5 == 4 ? 4 : 3;
            // The square spreads a card's reviews ever wider: 0, 3, 12, 27 and so on to 243 days
            // after its first. i % 30 shifts the start by note, and i % 3600 spreads the times
            // over the hour from 08:00.
            c.reviews.push_back({fx::moment_ms(first_day + r * r * 3 + i % 30, 8 * 3600 + i % 3600), 100000 + i * 2, ease, r == 0 ? 0 : 1});
        }
    }
    return c;
}

// The recorder, with the work it is handed run on a thread of its own as the program's pool runs
// it (an import's files are removed after its answer); dropped once that work has ended.
class PoolDesktop : public test::RecordingDesktop {
public:
    PoolDesktop() = default;
    PoolDesktop(const PoolDesktop&) = delete;
    PoolDesktop& operator=(const PoolDesktop&) = delete;
    ~PoolDesktop() override { wait_idle(); }
    void wait_idle() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return running_ == 0; });
    }
    void spawn(Work /*work*/, std::function<void()> task) override {
        {
            const std::lock_guard lock(mutex_);
            ++running_;
        }
        std::thread([this, task = std::move(task)]() mutable {
            task();
            task = nullptr;
            const std::lock_guard lock(mutex_);
            --running_;
            ended_.notify_all();
        }).detach();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

// A fresh word book and the deck commands on it; each call runs on a thread of its own, as the
// program's pool runs it, and can be cancelled from here.
class Book {
public:
    explicit Book(const std::filesystem::path& folder)
        : states_(std::make_shared<StateRegistry>()), desktop_(std::make_shared<PoolDesktop>()) {
        states_->manage(*db::open_word_store(folder));
        states_->manage<Desktop>(desktop_);
        dispatcher_.emplace(states_, [](Work, std::function<void()> task) { std::thread(std::move(task)).detach(); });
        commands::add_deck_commands(*dispatcher_);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
    ~Book() { desktop_->wait_idle(); }
    void start(const std::filesystem::path& package, bool dry_run) {
        const std::lock_guard lock(mutex_);
        answer_.reset();
        const std::string args =
            to_json_text(Json{{"path", path_to_utf8(package)}, {"dryRun", dry_run}, {"decks", nullptr}, {"fields", nullptr}});
        dispatcher_->dispatch("import_deck", args, [this](Answer a) {
            const std::lock_guard lock(mutex_);
            answered_at_ = Clock::now();
            answer_ = a.json.substr(0, 120);
            answered_.notify_all();
        });
    }
    std::string wait() {
        std::unique_lock lock(mutex_);
        answered_.wait(lock, [&] { return answer_.has_value(); });
        return *answer_;
    }
    // When the last call answered.
    Clock::time_point answered_at() {
        const std::lock_guard lock(mutex_);
        return answered_at_;
    }
    void cancel() {
        dispatcher_->dispatch("cancel_deck_import", "{}", [](Answer) {});
    }
    [[nodiscard]] std::shared_ptr<DbState> db() const { return states_->get<DbState>(); }
    void on_event(std::function<void(const test::RecordingDesktop::Event&)> hook) { desktop_->on_event(std::move(hook)); }

private:
    std::shared_ptr<StateRegistry> states_;
    std::shared_ptr<PoolDesktop> desktop_;
    Clock::time_point answered_at_;
    std::optional<Dispatcher> dispatcher_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<std::string> answer_;
};

struct Run {
    double seconds = 0;
    double peak_mib = 0;  // above what the process held before
    std::string answer;
};

// One call measured from what the process holds once freed memory has gone back.
Run measure(Book& book, const std::filesystem::path& package, bool dry_run) {
    malloc_trim(0);
    const double before = memory().first;
    reset_peak();
    const auto start = Clock::now();
    book.start(package, dry_run);
    Run run;
    run.answer = book.wait();
    run.seconds = seconds_since(start);
    run.peak_mib = memory().second - before;
    return run;
}

// How long the book is out of the learner's reach while a deck goes in: the longest wait of
// another user of the book (one that takes it every 2 ms) during the import, and the time the
// first write after it takes (it copies the import's log into the book).
struct BesideImport {
    double import_seconds = 0;
    double longest_wait_ms = 0;
    double first_write_ms = 0;
};

BesideImport beside_import(Book& book, const std::filesystem::path& package) {
    BesideImport figures;
    std::atomic<bool> ended{false};
    std::thread other([&] {
        const auto db = book.db();
        while (!ended) {
            const auto start = Clock::now();
            static_cast<void>(db->lock());
            figures.longest_wait_ms = std::max(figures.longest_wait_ms, seconds_since(start) * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    figures.import_seconds = measure(book, package, false).seconds;
    ended = true;
    other.join();
    const auto start = Clock::now();
    {
        auto connection = book.db()->lock();
        if (connection) static_cast<void>(db::add_word(**connection, "after", "the import", "Bench"));
    }
    figures.first_write_ms = seconds_since(start) * 1000;
    return figures;
}

std::uintmax_t inflated_size(const std::filesystem::path& package) {
    auto unpacked = decks::unpack_deck(package);
    return unpacked ? std::filesystem::file_size(unpacked->collection) : 0;
}

std::filesystem::path make_package(bool current, std::int64_t notes, const std::filesystem::path& folder, const std::string& name) {
    const auto collection = big_collection(notes, 10);
    return current ? fx::current_package(collection, folder, name) : fx::legacy_package(collection, folder, name);
}

// A package of a collection of one note made by `sql` on top of schema 11.
std::filesystem::path hostile_package(const std::filesystem::path& folder, const std::string& name, const std::string& sql,
                                      const std::vector<std::string>& fields = {"cat", "chat"}, bool cloze = false) {
    fx::Collection c;
    c.decks = {{1, "Default"}};
    c.types = {{2, cloze ? "Cloze" : "Basic", {"Front", "Back"}, cloze}};
    c.notes = {{3, 2, fields, {{4, 0, 1}}}};
    const auto sqlite = folder / (name + ".anki2");
    fx::write_schema_11(c, sqlite);
    if (!sql.empty()) {
        sqlite3* db = nullptr;
        sqlite3_open(path_to_utf8(sqlite).c_str(), &db);
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::printf("  (%s: %s)\n", name.c_str(), sqlite3_errmsg(db));
        sqlite3_close(db);
        sqlite3_open(path_to_utf8(sqlite).c_str(), &db);
        sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const auto package = folder / (name + ".apkg");
    fx::write_zip(package, {{"collection.anki2", fx::read_bytes(sqlite)}});
    std::filesystem::remove(sqlite);
    return package;
}

// An import cancelled `into_move_ms` into the move of its rows into the book, which begins once
// the last batch is staged (the last progress event, all notes done, says so).
void cancel_in_move(Book& book, const std::filesystem::path& package, int into_move_ms) {
    std::mutex mutex;
    std::optional<Clock::time_point> cancelled_at;
    std::thread canceller;
    book.on_event([&](const test::RecordingDesktop::Event& event) {
        if (event.name != "deck-import-progress") return;
        const Json progress = Json::parse(event.payload);
        if (progress["done"] != progress["total"]) return;
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(into_move_ms));
            {
                const std::lock_guard lock(mutex);
                cancelled_at = Clock::now();
            }
            book.cancel();
        });
    });
    book.start(package, false);
    const std::string answer = book.wait();
    if (canceller.joinable()) canceller.join();
    const auto answered = book.answered_at();
    const std::lock_guard lock(mutex);
    if (!cancelled_at || *cancelled_at > answered) {
        std::printf("  import , cancelled %4d ms into the move: it had ended: %s\n", into_move_ms, answer.c_str());
    } else {
        std::printf("  import , cancelled %4d ms into the move: answered in %6.1f ms: %s\n", into_move_ms,
                    std::chrono::duration<double>(answered - *cancelled_at).count() * 1000, answer.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-deck-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The reader's private copies go beside the bench's files.
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    int books = 0;
    const auto fresh_book = [&] { return std::make_unique<Book>(folder / ("store-" + std::to_string(books++))); };
    // "make FOLDER" writes the four packages of the figures below into FOLDER and ends, so that
    // runs of one size against the other can be taken in turn from the same files.
    if (argc > 2 && std::string(argv[1]) == "make") {
        const std::filesystem::path into = argv[2];
        std::filesystem::create_directories(into);
        for (const bool current : {true, false}) {
            for (const std::int64_t notes : {30'000, 150'000}) {
                const std::string name = std::string(current ? "current-" : "legacy-") + (notes == 30'000 ? "30k" : "150k") + ".apkg";
                std::printf("%s\n", path_to_utf8(make_package(current, notes, into, name)).c_str());
            }
        }
        std::filesystem::remove_all(folder);
        return 0;
    }
    // With a package named, its dry run and import alone (to profile, or to time a learner's
    // deck); "import" or "dry-run" after it runs that one only, "cancel MS" cancels the import
    // that many milliseconds in, "cancel-move MS" that many into the move of its rows.
    if (argc > 1) {
        // The book goes first: it waits for the files its imports hand to the pool.
        auto book = fresh_book();
        const std::string only = argc > 2 ? argv[2] : "";
        if (only == "cancel-move" && argc > 3) {
            cancel_in_move(*book, argv[1], std::stoi(argv[3]));
            book.reset();
            std::filesystem::remove_all(folder);
            return 0;
        }
        if (only == "cancel" && argc > 3) {
            book->start(argv[1], false);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
            const auto start = Clock::now();
            book->cancel();
            const std::string answer = book->wait();
            std::printf("cancelled %s ms in: answered in %.1f ms: %s\n", argv[3], seconds_since(start) * 1000, answer.c_str());
            book.reset();
            std::filesystem::remove_all(folder);
            return 0;
        }
        for (const bool dry_run : {true, false}) {
            if ((only == "import" && dry_run) || (only == "dry-run" && !dry_run)) continue;
            const Run run = measure(*book, argv[1], dry_run);
            std::printf("%s %.3f s, peak +%.1f MiB: %s\n", dry_run ? "dry run" : "import", run.seconds, run.peak_mib, run.answer.c_str());
        }
        book.reset();
        std::filesystem::remove_all(folder);
        return 0;
    }

    std::filesystem::path cancel_package;
    std::filesystem::path small_current;
    for (const bool current : {true, false}) {
        const char* layout = current ? "current layout (schema 18, Zstandard, unicase)" : "schema 11 (JSON in col)";
        std::printf("== %s\n", layout);
        const auto small = make_package(current, 30'000, folder, current ? "current-30k.apkg" : "legacy-30k.apkg");
        const double small_mib = mib(inflated_size(small));
        std::printf("30,000 notes, 300,000 reviews: package %.1f MiB, collection inflated %.1f MiB\n",
                    mib(std::filesystem::file_size(small)), small_mib);
        constexpr int rounds = 3;
        std::vector<double> dry_runs;
        std::vector<double> imports;
        double import_peak = 0;
        double dry_peak = 0;
        for (int round = 0; round < rounds; ++round) {
            const auto book = fresh_book();
            const Run dry = measure(*book, small, true);
            const Run imported = measure(*book, small, false);
            dry_runs.push_back(dry.seconds);
            imports.push_back(imported.seconds);
            dry_peak = std::max(dry_peak, dry.peak_mib);
            import_peak = std::max(import_peak, imported.peak_mib);
            if (round == 0) std::printf("  %s\n", imported.answer.c_str());
        }
        std::sort(dry_runs.begin(), dry_runs.end());
        std::sort(imports.begin(), imports.end());
        const double small_import = imports[rounds / 2];
        std::printf("  median of %d: dry run %.3f s, import %.3f s; peak extra memory: dry run %.1f MiB (%.2f x), "
                    "import %.1f MiB (%.2f x the inflated collection)\n",
                    rounds, dry_runs[rounds / 2], small_import, dry_peak, dry_peak / small_mib, import_peak,
                    import_peak / small_mib);
        if (current) {
            small_current = small;
        } else {
            std::filesystem::remove(small);
        }

        const auto large = make_package(current, 150'000, folder, current ? "current-150k.apkg" : "legacy-150k.apkg");
        const double large_mib = mib(inflated_size(large));
        std::printf("150,000 notes, 1,500,000 reviews: package %.1f MiB, collection inflated %.1f MiB\n",
                    mib(std::filesystem::file_size(large)), large_mib);
        const auto book = fresh_book();
        const Run dry = measure(*book, large, true);
        const Run imported = measure(*book, large, false);
        std::printf("  dry run %.3f s (peak +%.1f MiB, %.2f x); import %.3f s, %.2f x the 30,000-note import "
                    "(peak +%.1f MiB, %.2f x the inflated collection)\n  %s\n",
                    dry.seconds, dry.peak_mib, dry.peak_mib / large_mib, imported.seconds, imported.seconds / small_import,
                    imported.peak_mib, imported.peak_mib / large_mib, imported.answer.c_str());
        if (current) {
            cancel_package = large;
            if (std::getenv("QUILLORY_BENCH_KEEP") != nullptr) std::filesystem::copy_file(large, std::getenv("QUILLORY_BENCH_KEEP"));
        } else {
            std::filesystem::remove(large);
        }
    }

    std::printf("== decks from strangers (import, refused or ended)\n");
    struct Hostile {
        const char* name;
        std::filesystem::path package;
    };
    const std::string sounds = [] {
        std::string text;
        while (text.size() < 16'000'000) text += "[sound:]";
        return text;
    }();
    const std::string nested = [] {
        std::string text;
        while (text.size() < 8'000'000) text += "{{c1::";
        const std::size_t depth = text.size() / 6;
        text += "x";
        for (std::size_t i = 0; i < depth && text.size() < 16'000'000; ++i) text += "}}";
        return text;
    }();
    const std::vector<Hostile> hostile = {
        {"computed columns (a field of 16 MB from a few bytes, each read)",
         hostile_package(folder, "generated",
                         "ALTER TABLE notes ADD COLUMN big text GENERATED ALWAYS AS "
                         "(replace(printf('%.*c', 8000000, 'x'), 'x', 'xx')) VIRTUAL")},
        {"a 16 MB field of [sound:]", hostile_package(folder, "sounds", "", {sounds, "m"})},
        {"a 16 MB nested cloze", hostile_package(folder, "cloze", "", {nested, "m"}, true)},
        {"3 million cards",
         hostile_package(folder, "cards",
                         "WITH RECURSIVE n(x) AS (SELECT 10 UNION ALL SELECT x + 1 FROM n WHERE x < 3000010) "
                         "INSERT INTO cards SELECT x, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '' FROM n")},
    };
    for (const Hostile& deck : hostile) {
        const auto book = fresh_book();
        const Run run = measure(*book, deck.package, false);
        std::printf("%-66s package %8.1f KiB: %.3f s, peak +%.1f MiB: %s\n", deck.name,
                    static_cast<double>(std::filesystem::file_size(deck.package)) / 1024, run.seconds, run.peak_mib,
                    run.answer.c_str());
    }

    std::printf("== the book beside an import (current layout)\n");
    for (const auto& [notes, package] : {std::pair{"30,000", small_current}, std::pair{"150,000", cancel_package}}) {
        const auto book = fresh_book();
        const BesideImport figures = beside_import(*book, package);
        std::printf("  %7s notes: import %.3f s; another user of the book waited at most %.1f ms; the first write after "
                    "it took %.1f ms\n",
                    notes, figures.import_seconds, figures.longest_wait_ms, figures.first_write_ms);
    }

    std::printf("== a cancel, from the call to the answer (150,000 notes, current layout)\n");
    for (const bool dry_run : {true, false}) {
        for (const int after_ms : {5, 150, 400, 1000, 2500}) {
            const auto book = fresh_book();
            book->start(cancel_package, dry_run);
            std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
            const auto start = Clock::now();
            book->cancel();
            const std::string answer = book->wait();
            std::printf("  %s, cancelled %4d ms in: answered in %6.1f ms: %s\n", dry_run ? "dry run" : "import ", after_ms,
                        seconds_since(start) * 1000, answer.c_str());
        }
    }
    for (const int into_move_ms : {0, 200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000}) {
        cancel_in_move(*fresh_book(), cancel_package, into_move_ms);
    }
    std::filesystem::remove_all(folder);
}
