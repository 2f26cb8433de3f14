// The first merge of two computers kept apart for a month: a book of 20,000 words and 200,000
// grades of its own takes in another computer's 20,000 words and 200,000 grades, in batches of
// 5,000 changes (or the first argument's count) as the folder's reader hands them over. Also the time to stamp the book's own
// month when keeping in step is turned on, and to read the same changes again (nothing new).
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/sync_store.hpp"
#include "db/word_store.hpp"

namespace {

using namespace quillory;
using Clock = std::chrono::steady_clock;

constexpr int words = 20'000;
constexpr int grades_per_word = 10;
constexpr int topics = 20;
constexpr std::int64_t first_day = 20'400;
constexpr std::int64_t wall_start = 1'790'000'000'000;
// Changes per call on the store; the first argument sets it.
std::size_t batch = 5'000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string at_time(std::int64_t day, int second) {
    // Days since 1970 as a date is beside the point here: the merge orders by day first.
    char text[32];
    std::snprintf(text, sizeof text, "2026-%02d-%02d %02d:%02d:%02d", static_cast<int>(1 + day % 12),
                  static_cast<int>(1 + day % 28), second / 3600 % 24, second / 60 % 60, second % 60);
    return text;
}

// The other computer's month as changes, oldest first: its own words and grades of them, or
// (given this book's words) only grades of this book's words, interleaved with its own.
sync::Changes away_month(const std::vector<std::string>& shared_words = {}, char computer_letter = 'a') {
    const std::string computer(32, computer_letter);
    std::int64_t wall = wall_start;
    std::int64_t counter = 0;
    const auto stamp = [&] { return sync::Stamp{wall, counter++, computer}; };
    sync::Changes changes;
    std::vector<std::string> topic_ids;
    std::vector<std::string> word_ids = shared_words;
    for (int t = 0; shared_words.empty() && t < topics; ++t) {
        char id[40];
        std::snprintf(id, sizeof id, "t%032x", t + 1);
        topic_ids.emplace_back(id);
        changes.push_back({stamp(), "topic", id, {{"name", "Away " + std::to_string(t)}, {"active", true}}});
    }
    for (int w = 0; shared_words.empty() && w < words; ++w) {
        char id[40];
        std::snprintf(id, sizeof id, "w%032x", w + 1);
        word_ids.emplace_back(id);
        changes.push_back({stamp(), "word", id,
                           {{"topic", topic_ids[static_cast<std::size_t>(w % topics)]},
                            {"word", "away word " + std::to_string(w)},
                            {"meaning", "meaning " + std::to_string(w)},
                            {"created_at", "2026-01-01 10:00:00"},
                            {"known", false}}});
    }
    std::mt19937 random(7);
    std::int64_t number = 0;
    for (int day = 0; day < 30; ++day) {
        wall += 24LL * 60 * 60 * 1000;
        counter = 0;
        for (int g = 0; g < words * grades_per_word / 30; ++g) {
            const auto word = static_cast<std::size_t>(random() % word_ids.size());
            changes.push_back({stamp(), "grade", computer + ":" + std::to_string(++number),
                               {{"word", word_ids[word]},
                                {"grade", 1 + static_cast<int>(random() % 4)},
                                {"graded_at", at_time(first_day + day, g)},
                                {"day", first_day + day}}});
        }
    }
    return changes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) batch = std::max<std::size_t>(1, std::strtoul(argv[1], nullptr, 10));
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-sync-merge-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    auto opened = db::open_word_book(folder);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 1;
    }
    db::Connection& book = *opened;

    // This computer's own month, written as a learner's would be (words, then grades), before
    // keeping in step was turned on.
    auto start = Clock::now();
    if (!book.execute_batch("BEGIN")) return 1;
    {
        auto topic = book.prepare("INSERT INTO topics (topic, is_active) VALUES (?1, 1)");
        auto word = book.prepare("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
        auto grade = book.prepare("INSERT INTO grade_log (word_id, grade, graded_at, day) VALUES (?1, ?2, ?3, ?4)");
        if (!topic || !word || !grade) return 1;
        for (int t = 0; t < topics; ++t) {
            topic->reset();
            if (!bind_all(*topic, "Home " + std::to_string(t)) || !run_to_end(*topic)) return 1;
        }
        for (int w = 0; w < words; ++w) {
            word->reset();
            if (!bind_all(*word, "home word " + std::to_string(w), "meaning " + std::to_string(w),
                          "Home " + std::to_string(w % topics)) ||
                !run_to_end(*word)) {
                return 1;
            }
        }
        std::mt19937 random(11);
        for (int day = 0; day < 30; ++day) {
            for (int g = 0; g < words * grades_per_word / 30; ++g) {
                grade->reset();
                if (!bind_all(*grade, static_cast<std::int64_t>(1 + random() % words),
                              static_cast<std::int64_t>(1 + random() % 4), at_time(first_day + day, g),
                              first_day + day) ||
                    !run_to_end(*grade)) {
                    return 1;
                }
            }
        }
    }
    if (!book.execute_batch("COMMIT")) return 1;
    std::printf("home book made: %.2f s\n", seconds_since(start));

    start = Clock::now();
    if (!db::set_sync_settings(book, folder.string(), std::nullopt, "home", "bench")) return 1;
    std::size_t sent = 0;
    double longest = 0;
    for (;;) {
        const auto batch_start = Clock::now();
        auto pending = db::take_pending_changes(book, batch, wall_start + 40LL * 24 * 60 * 60 * 1000);
        if (!pending) {
            std::fprintf(stderr, "%s\n", pending.error().c_str());
            return 1;
        }
        if (pending->changes.empty()) break;
        sent += pending->changes.size();
        if (!db::mark_changes_written(book, pending->up_to)) return 1;
        longest = std::max(longest, seconds_since(batch_start));
    }
    std::printf("turning keeping in step on: %zu changes stamped and taken in %.2f s (longest batch %.3f s)\n", sent,
                seconds_since(start), longest);

    start = Clock::now();
    const sync::Changes away = away_month();
    std::printf("the other computer's month: %zu changes, made in memory in %.2f s\n", away.size(), seconds_since(start));

    const std::int64_t now = wall_start + 40LL * 24 * 60 * 60 * 1000;
    for (int pass = 0; pass < 2; ++pass) {
        start = Clock::now();
        std::size_t skipped = 0;
        double slowest = 0;
        for (std::size_t from = 0; from < away.size(); from += batch) {
            const auto batch_start = Clock::now();
            const auto to = std::min(away.size(), from + batch);
            const sync::Changes part(away.begin() + static_cast<std::ptrdiff_t>(from),
                                     away.begin() + static_cast<std::ptrdiff_t>(to));
            auto applied = db::apply_changes(book, part, now);
            if (!applied) {
                std::fprintf(stderr, "%s\n", applied.error().c_str());
                return 1;
            }
            skipped += applied->skipped;
            slowest = std::max(slowest, seconds_since(batch_start));
        }
        std::printf("%s merge: %.2f s in batches of %zu, longest batch %.3f s (%zu skipped)\n",
                    pass == 0 ? "first" : "repeated", seconds_since(start), batch, slowest, skipped);
    }
    // A third computer that graded this book's own words all month: every word's log is
    // interleaved with this one's and written again in the merged order.
    std::vector<std::string> home_words;
    {
        auto listed = book.prepare("SELECT m.gid FROM sync_word_ids m JOIN words w ON w.id = m.local_id "
                                   "WHERE w.word LIKE 'home word %' ORDER BY w.id");
        if (!listed) return 1;
        while (true) {
            auto step = listed->step();
            if (!step || *step == db::Step::Done) break;
            home_words.push_back(*listed->text(0));
        }
    }
    const sync::Changes shared = away_month(home_words, 'c');
    start = Clock::now();
    double slowest = 0;
    for (std::size_t from = 0; from < shared.size(); from += batch) {
        const auto batch_start = Clock::now();
        const auto to = std::min(shared.size(), from + batch);
        const sync::Changes part(shared.begin() + static_cast<std::ptrdiff_t>(from),
                                 shared.begin() + static_cast<std::ptrdiff_t>(to));
        if (!db::apply_changes(book, part, now)) return 1;
        slowest = std::max(slowest, seconds_since(batch_start));
    }
    std::printf("merge of %zu grades of this book's own words: %.2f s, longest batch %.3f s\n", shared.size(),
                seconds_since(start), slowest);

    auto query = book.prepare("SELECT (SELECT count(*) FROM words), (SELECT count(*) FROM grade_log), "
                              "(SELECT count(*) FROM word_memory)");
    if (query && query->step()) {
        std::printf("book after: %lld words, %lld grades, %lld words with a memory\n",
                    static_cast<long long>(*query->integer(0)), static_cast<long long>(*query->integer(1)),
                    static_cast<long long>(*query->integer(2)));
    }
    std::error_code ignored;
    std::printf("book file: %.1f MiB\n",
                static_cast<double>(std::filesystem::file_size(folder / db::file_name, ignored)) / (1024.0 * 1024.0));
    // QUILLORY_BENCH_KEEP=1 leaves the book behind to be looked into.
    if (std::getenv("QUILLORY_BENCH_KEEP") == nullptr) std::filesystem::remove_all(folder, ignored);
    return 0;
}
