// Keeping two word books in step through a folder, as the learner's would be:
//  1. two books of 20,000 words and 200,000 grades each, made apart for a month (half of the
//     words added on both), then kept in step: the first merge on each side, and a pass with
//     nothing new (its time, and what it read);
//  2. a year of daily use on two computers (50 words and 300 grades a day on each, in ten
//     sittings that each end with a pass), with snapshots as the engine makes them: the
//     folder's size at its largest and at the end.
// Prints figures; asserts nothing. `quillory_sync_bench [days]` shortens the year.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "db/operations.hpp"
#include "db/reviews.hpp"
#include "db/sync_store.hpp"
#include "db/word_lists.hpp"
#include "db/word_store.hpp"
#include "sync/sync_engine.hpp"

namespace {

using namespace quillory;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The long long first factor keeps products with a day number in 64 bits: 20,820 days come to
// about 1.8e12 ms, far past what an int holds.
constexpr std::int64_t day_ms = 24LL * 3600 * 1000;
constexpr std::int64_t first_day = 20820;  // a learning day in 2027

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Turns a failed result into an exception that names the step, so a failure in either benchmark
// ends in the catch of main, which prints it and removes the folder.
void check(const Result<void>& done, const char* what) {
    if (!done) throw std::runtime_error(std::string(what) + ": " + done.error());
}

// One simulated computer: its own book, a clock set by hand and, after keep_in_step, an engine
// working on that book. The callbacks handed to the engine hold this object's address, so a
// Computer must stay where it was built. Members are destroyed in reverse order, so the engine
// goes before the book it works on.
struct Computer {
    Computer(const fs::path& place, const fs::path& shared, const std::string& name) {
        fs::create_directories(place);
        auto opened = db::open_word_book(place);
        if (!opened) throw std::runtime_error(opened.error());
        book.emplace(std::move(*opened));
        this->shared = shared;
        this->name = name;
        // Reads the member at each call, so assigning now_ms between passes is enough to move this
        // computer's clock.
        engine_options.now_ms = [this] { return now_ms; };
        // Lets different batch sizes be compared without rebuilding. Unset keeps the engine's
        // default; text that is not a number makes stoul throw, which ends the run.
        if (const char* batch = std::getenv("SYNC_BENCH_APPLY_BATCH")) engine_options.apply_batch = std::stoul(batch);
    }

    // Kept apart from the constructor so that a book can be filled first and only then set to
    // sync, as first_merge does. It must run before anything uses engine, which is null until
    // then.
    void keep_in_step() {
        auto set = db::set_sync_settings(*book, path_to_utf8(shared), name, name, "bench " + name);
        if (!set) throw std::runtime_error(set.error());
        engine = std::make_unique<sync::SyncEngine>(
            [this](const sync::StoreWork& work) {
                // The engine reaches the book through this callback alone, so timing the work here
                // separates time spent on the store from the rest of a pass, such as reading
                // files.
                const auto start = Clock::now();
                auto done = work(*book);
                const double held = seconds_since(start);
                store_seconds += held;
                longest_hold = std::max(longest_hold, held);
                return done;
            },
            engine_options);
    }

    // Sorted by id so that a position in the list stands for the same word each time, which the
    // seeded random picks rely on to repeat.
    std::vector<std::int64_t> word_ids() {
        std::vector<std::int64_t> ids;
        auto statement = book->prepare("SELECT id FROM words ORDER BY id");
        if (!statement) throw std::runtime_error(statement.error());
        while (true) {
            auto step = statement->step();
            if (!step || *step == db::Step::Done) break;
            ids.push_back(*statement->integer(0));
        }
        return ids;
    }

    // Meant for count(*) queries, which give exactly one row even over an empty table. A query
    // that fails shows as -1 in the printed figures instead of stopping the run.
    std::int64_t count(const char* sql) {
        auto statement = book->prepare(sql);
        if (!statement || !statement->step()) return -1;
        return *statement->integer(0);
    }

    fs::path shared;
    std::string name;
    std::optional<db::Connection> book;
    // Eight in the morning of the first day, the same hour as the first sitting in a_year.
    std::int64_t now_ms = first_day * day_ms + 8 * 3600 * 1000;
    sync::EngineOptions engine_options;
    std::unique_ptr<sync::SyncEngine> engine;
    double store_seconds = 0;  // inside the store's calls, under its lock
    double longest_hold = 0;
};

learning::Grade random_grade(std::mt19937_64& random) {
    // Good fills three of the six places, so about half of the grades are Good and a sixth each
    // are Again, Hard and Easy.
    static constexpr learning::Grade grades[] = {learning::Grade::Again, learning::Grade::Hard, learning::Grade::Good,
                                                 learning::Grade::Good, learning::Grade::Good, learning::Grade::Easy};
    return grades[random() % 6];
}

// A month apart: 10,000 words both added, 10,000 of its own, ten grades on each word.
void make_apart(Computer& computer, const std::string& own, unsigned seed) {
    // Without waiting for the disk the building goes much faster. The setting belongs to the
    // connection, which the timed passes use too, so it has to be put back at the end.
    check(computer.book->execute_batch("PRAGMA synchronous=OFF"), "faster building");
    std::vector<db::NewWord> words;
    for (int i = 0; i < 10000; ++i) {
        // The same text in both books, so the merge meets words added on both sides; the next line
        // puts the computer's own name in front, which keeps those words apart.
        words.push_back({"Wort " + std::to_string(i), "word " + std::to_string(i), "Deutsch"});
        words.push_back({own + " " + std::to_string(i), "meaning " + std::to_string(i), "Topic " + std::to_string(i % 20)});
    }
    check(db::add_words(*computer.book, words), "adding words");
    const auto ids = computer.word_ids();
    std::mt19937_64 random(seed);
    const std::size_t grades = 200000;
    for (std::size_t i = 0; i < grades; ++i) {
        // Spreads the grades evenly over days 0 to 29: i = 100,000 gives 100,000 * 30 / 200,000 =
        // day 15, and the last, i = 199,999, rounds down to day 29.
        const auto day = first_day + static_cast<std::int64_t>(i * 30 / grades);
        // Goes through the words in rounds. With 20,000 ids a round covers three days, so the
        // first word is graded on days 0, 3, 6 and so on up to 27.
        if (auto graded = db::grade_word(*computer.book, ids[i % ids.size()], random_grade(random), day); !graded) {
            throw std::runtime_error(graded.error());
        }
    }
    check(computer.book->execute_batch("PRAGMA synchronous=NORMAL"), "back to normal");
}

std::uintmax_t folder_bytes(const fs::path& folder, std::size_t* files = nullptr) {
    std::uintmax_t bytes = 0;
    std::size_t count = 0;
    std::error_code error;
    // The error code overloads end the walk instead of throwing, so a folder that cannot be opened
    // counts as 0 bytes.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            bytes += it->file_size();
            ++count;
        }
    }
    if (files != nullptr) *files = count;
    return bytes;
}

void first_merge(const fs::path& root) {
    std::printf("two books of 20,000 words and 200,000 grades, made apart for a month\n");
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    Computer anna(root / "anna", shared, "Anna");
    Computer ben(root / "ben", shared, "Ben");
    auto start = Clock::now();
    make_apart(anna, "Anna", 1);
    make_apart(ben, "Ben", 2);
    std::printf("  made both books in %.1f s\n", seconds_since(start));

    start = Clock::now();
    anna.keep_in_step();
    ben.keep_in_step();
    std::printf("  keeping in step turned on (each book recorded whole): %.2f s\n", seconds_since(start));

    start = Clock::now();
    // Ben has not passed yet, so the folder is empty and this pass has nothing of his to merge:
    // the time is that of writing alone.
    anna.engine->pass();
    std::printf("  Anna's first pass (writes her book): %.2f s, %zu files%s, folder %.1f MB\n", seconds_since(start),
                anna.engine->last_counts().files_written, anna.engine->last_counts().compacted ? " and a snapshot" : "",
                static_cast<double>(folder_bytes(shared)) / 1e6);
    {
        // The folder's side alone: every file read, inflated and checked, its changes dropped.
        start = Clock::now();
        sync::FolderReader reader(shared, ben.book ? "ffffffffffffffffffffffffffffffff" : "", {});
        std::size_t changes = 0;
        // Counts each batch, lets it go and reports success, so the reader carries on and neither
        // book is touched.
        auto read = reader.read_new(4000, [&](sync::Changes&& batch) -> Result<void> {
            changes += batch.size();
            return {};
        });
        std::printf("  reading Anna's files alone (no merge): %.2f s, %zu changes in %zu files\n", seconds_since(start),
                    changes, read ? read->files_read : 0);
    }
    const auto merging = [](Computer& computer, const char* what) {
        const auto began = Clock::now();
        // The totals grow over every call since the engine was made, and Anna's already hold her
        // first pass, so they start again from zero here.
        computer.store_seconds = computer.longest_hold = 0;
        computer.engine->pass();
        std::printf("  %s: %zu changes read, %.2f s, %.2f s of it in the store's calls, its lock held %.2f s at most\n",
                    what, computer.engine->last_counts().changes_read, seconds_since(began), computer.store_seconds,
                    computer.longest_hold);
    };
    // The order matters: Ben finds Anna's files waiting and writes his own, which Anna's second
    // pass then needs.
    merging(ben, "Ben's first pass (writes his book, merges Anna's)");
    merging(anna, "Anna's second pass (merges Ben's)");
    std::printf("  then: words/grades Anna %lld/%lld, Ben %lld/%lld\n",
                static_cast<long long>(anna.count("SELECT count(*) FROM words")),
                static_cast<long long>(anna.count("SELECT count(*) FROM grade_log")),
                static_cast<long long>(ben.count("SELECT count(*) FROM words")),
                static_cast<long long>(ben.count("SELECT count(*) FROM grade_log")));
    // One more untimed pass each, so that anything the merges left to exchange is not counted in
    // the idle passes below.
    ben.engine->pass();
    anna.engine->pass();

    start = Clock::now();
    const int idle = 20;
    std::size_t read = 0;
    std::size_t written = 0;
    for (int i = 0; i < idle; ++i) {
        anna.engine->pass();
        // The counts cover the latest pass only, so they are added up here. The files printed are
        // totals over all 20 passes, while the time is the average of one.
        read += anna.engine->last_counts().files_read;
        written += anna.engine->last_counts().files_written;
    }
    std::printf("  a pass with nothing new: %.2f ms, files read %zu, files written %zu\n",
                seconds_since(start) * 1000 / idle, read, written);
}

void a_year(const fs::path& root, int days) {
    std::printf("a year of daily use: %d days, 50 words and 300 grades a day on each of two computers\n", days);
    const fs::path shared = root / "year";
    fs::create_directories(shared);
    Computer anna(root / "anna-year", shared, "Anna");
    Computer ben(root / "ben-year", shared, "Ben");
    // Turned on while the books are still without the year's words, so each pass has only a
    // sitting's changes to write, unlike the whole month in first_merge.
    anna.keep_in_step();
    ben.keep_in_step();
    // One seeded generator serves both computers in a fixed order, so each run draws the same
    // sequence.
    std::mt19937_64 random(7);
    std::uintmax_t largest = 0;
    std::size_t snapshots = 0;
    std::size_t passes = 0;
    const auto start = Clock::now();
    int added = 0;
    for (int day = 0; day < days; ++day) {
        for (int sitting = 0; sitting < 10; ++sitting) {
            for (Computer* computer : {&anna, &ben}) {
                // Sittings fall on the hour from 8:00 to 17:00, and both computers get the same
                // time for the same sitting.
                computer->now_ms = (first_day + day) * day_ms + (8 + sitting) * 3600 * 1000;
                for (int i = 0; i < 5; ++i) {
                    ++added;
                    check(db::add_word(*computer->book, computer->name + " Wort " + std::to_string(added),
                                       "word " + std::to_string(added), "Topic " + std::to_string(added % 30)),
                          "adding a word");
                }
                // Listed again at each sitting, because the last pass may have brought in the
                // other computer's words; grades then fall on those as well as on its own.
                auto ids = computer->word_ids();
                for (int i = 0; i < 30; ++i) {
                    const auto id = ids[random() % ids.size()];
                    if (auto graded = db::grade_word(*computer->book, id, random_grade(random), first_day + day); !graded) {
                        throw std::runtime_error(graded.error());
                    }
                }
                computer->engine->pass();
                ++passes;
                if (computer->engine->last_counts().compacted) ++snapshots;
                // The engine keeps a pass's failure in its state, so it has to be looked at after
                // each one, or the year would go on with figures that mean nothing.
                if (const auto problem = computer->engine->state().problem) throw std::runtime_error(*problem);
            }
        }
        // Taken once a day after both computers' last sitting, so this is the largest size at a
        // day's end.
        largest = std::max(largest, folder_bytes(shared));
        // A fifth of 365 days, which gives five progress lines in a full year.
        if ((day + 1) % 73 == 0) {
            std::printf("  day %3d: folder %.2f MB, %.0f s so far\n", day + 1, static_cast<double>(folder_bytes(shared)) / 1e6,
                        seconds_since(start));
            std::fflush(stdout);
        }
    }
    anna.engine->pass();  // Ben's last sitting
    std::size_t files = 0;
    const auto end_bytes = folder_bytes(shared, &files);
    std::printf("  %zu passes, %zu snapshots, in %.0f s (%.1f ms a pass with its sitting)\n", passes, snapshots,
                seconds_since(start), seconds_since(start) * 1000 / static_cast<double>(passes));
    std::printf("  folder at its largest %.2f MB, at the end %.2f MB in %zu files (bound: 20 MB)\n",
                static_cast<double>(largest) / 1e6, static_cast<double>(end_bytes) / 1e6, files);
    std::printf("  each book: %lld words, %lld grades\n", static_cast<long long>(anna.count("SELECT count(*) FROM words")),
                static_cast<long long>(anna.count("SELECT count(*) FROM grade_log")));
    // Takes in whatever Anna's closing pass may have written, before her idle passes are timed.
    ben.engine->pass();
    const auto idle_start = Clock::now();
    std::size_t read = 0;
    for (int i = 0; i < 20; ++i) {
        anna.engine->pass();
        read += anna.engine->last_counts().files_read;
    }
    std::printf("  a pass with nothing new over that folder: %.2f ms, files read %zu\n",
                seconds_since(idle_start) * 1000 / 20, read);
}

}  // namespace

int main(int argc, char** argv) {
    const int days = argc > 1 ? std::atoi(argv[1]) : 365;
    // The random number keeps runs started side by side out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("quillory-sync-bench-" + std::to_string(std::random_device()()));
    try {
        first_merge(root);
        a_year(root, days);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        fs::remove_all(root);
        return 1;
    }
    // By now both functions have returned and their Computers are gone, so the books are closed
    // before their files are removed. The same holds in the catch above, after unwinding.
    fs::remove_all(root);
    return 0;
}
