// "import_deck" on a collection of 30,000 notes and 300,000 reviews (schema 18, Zstandard, made
// here): the dry run's time, the import's time into a fresh word book, and the import's peak
// memory beside the inflated collection's size. Prints figures; asserts nothing.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/deck_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/word_store.hpp"
#include "support/deck_fixtures.hpp"
#include "support/recording_desktop.hpp"

namespace {

using namespace quillory;
namespace fx = quillory::test::decks;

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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-deck-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    constexpr std::int64_t notes = 30'000;
    constexpr std::int64_t reviews = 10;
    std::printf("making a collection of %lld notes and %lld reviews...\n", static_cast<long long>(notes),
                static_cast<long long>(notes * reviews));
    std::filesystem::path package;
    const auto sqlite = folder / "inflated.anki21b";
    {
        // The block frees the collection before anything is measured; kept alive, it would add to
        // the resident memory that each measurement starts from.
        const auto collection = big_collection(notes, reviews);
        package = fx::current_package(collection, folder, "bench.apkg");
        // The inflated collection, as the reader writes its private copy.
        fx::write_schema_11(collection, sqlite);
        fx::convert_to_schema_18(sqlite);
    }
    const double inflated_mib = static_cast<double>(std::filesystem::file_size(sqlite)) / (1024.0 * 1024.0);
    std::printf("package %.1f MiB, collection inflated %.1f MiB\n",
                static_cast<double>(std::filesystem::file_size(package)) / (1024.0 * 1024.0), inflated_mib);

    const auto args = [&](bool dry_run) {
        return to_json_text(Json{{"path", path_to_utf8(package)}, {"dryRun", dry_run}, {"decks", nullptr}, {"fields", nullptr}});
    };
    constexpr int rounds = 3;
    std::vector<double> dry_runs;
    std::vector<double> imports;
    for (int round = 0; round < rounds; ++round) {
        // Each round gets a new store, so an import does not meet the words of the round before.
        const auto store_folder = folder / ("store-" + std::to_string(round));
        auto states = std::make_shared<StateRegistry>();
        states->manage(*db::open_word_store(store_folder));
        states->manage<Desktop>(std::make_shared<test::RecordingDesktop>());
        Dispatcher dispatcher(states, [](Work, std::function<void()> task) { task(); });
        commands::add_deck_commands(dispatcher);
        // The answer can be returned because the dispatcher runs its tasks inline: the callback
        // has filled the string before dispatch returns.
        const auto call = [&](bool dry_run) {
            std::string answer;
            dispatcher.dispatch("import_deck", args(dry_run), [&](Answer a) { answer = a.json; });
            return answer;
        };

        // Each measured from what the process holds once freed memory has gone back.
        const auto measured = [&](bool dry_run, std::vector<double>& times, std::string& answer) {
            // The order matters: freed heap goes back to the system, the baseline is read, then
            // the peak is reset so that it cannot date from an earlier call. With 50 MiB before
            // and a peak of 90, the result is 40.
            malloc_trim(0);
            const double before = memory().first;
            reset_peak();
            const auto start = std::chrono::steady_clock::now();
            answer = call(dry_run);
            times.push_back(seconds_since(start));
            return memory().second - before;
        };
        std::string dry;
        std::string imported;
        // The dry run goes first, while the store is as it was opened; after the import it would
        // run against a filled book.
        const double dry_peak = measured(true, dry_runs, dry);
        const double import_peak = measured(false, imports, imported);
        std::printf("round %d: dry run %.3f s (peak +%.1f MiB), import %.3f s (peak +%.1f MiB, %.2f x the inflated "
                    "collection)\n  %s\n",
                    round + 1, dry_runs.back(), dry_peak, imports.back(), import_peak, import_peak / inflated_mib,
                    imported.c_str());
        if (round == 0) std::printf("  dry run answered %zu bytes\n", dry.size());
    }
    // Sorting waits until the rounds are over, since each round prints its own times with back().
    // Index 3 / 2 = 1 is then the median.
    std::sort(dry_runs.begin(), dry_runs.end());
    std::sort(imports.begin(), imports.end());
    std::printf("median of %d: dry run %.3f s, import %.3f s\n", rounds, dry_runs[rounds / 2], imports[rounds / 2]);
    std::filesystem::remove_all(folder);
}
