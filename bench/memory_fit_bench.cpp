// The memory model's fit to a learner's grades: 100,000 grades on 10,000 words and 1,000,000 on
// 100,000, each fitted with every core and with one, with the peak memory the fit added; then
// adopting the weights on a word book of 100,000 graded words (every log replayed). Logs are
// simulated from weights unlike the defaults. Prints figures; asserts nothing. The reference
// optimizer's time on the same sizes: `npm run bench` in tests/model.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/memory_weights.hpp"
#include "db/word_store.hpp"
#include "learning/memory_fit.hpp"
#include "learning/workload.hpp"

namespace {

using namespace quillory;
using Clock = std::chrono::steady_clock;

// Reads the high-water mark from the kernel's status text. The label is six characters long, and
// stod skips the blanks after it and stops at the unit, so "VmHWM: 204800 kB" gives 200. Without
// such a line the result is 0.
double peak_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}
double now_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}
// Linux takes this write as a request to bring the high-water mark down to the present resident
// size. Without it peak_mib would still report the largest earlier step of the process.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The weights the simulated learner really follows: simulate draws intervals and recall from them,
// and adopt later installs them in the store. The fit itself starts from default_weights.
constexpr learning::Weights learner = {0.5,  1.8, 3.5, 12.0, 5.8, 0.9,  2.2,  0.02, 1.6,  0.2, 1.0,
                                       1.7,  0.08, 0.35, 1.9, 0.45, 2.3, 0.6,  0.15, 0.08, 0.25};

// Plays out a review history for each word. A history starts on a day from 0 to 59 and holds at
// least one grade, which callers rely on when they read its last entry. The seed is fixed by the
// caller, so repeated runs of one build fit the same log.
std::vector<learning::GradeHistory> simulate(std::size_t words, std::size_t grades_per_word, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<learning::GradeHistory> log(words);
    for (auto& history : log) {
        std::int64_t day = static_cast<std::int64_t>(chance(random) * 60);
        auto grade = chance(random) < 0.25 ? learning::Grade::Again : learning::Grade::Good;
        auto step = learning::grade_step(std::nullopt, grade, day, 0.9, learner);
        history.push_back({day, grade});
        while (history.size() < grades_per_word) {
            std::int64_t elapsed = 0;
            // After a failed grade, about three times in ten the word is tried again on the same
            // day and `elapsed` stays 0. After a success the word always waits at least a day.
            if (grade != learning::Grade::Again || chance(random) > 0.3) {
                // The learner comes early or late by up to 40 percent: an interval of 10 days is
                // scaled by 0.6 to 1.4 and lands between 6 and 14. The lower bound of 1 keeps a
                // rounded-down wait from turning into a same-day review.
                elapsed = std::max<std::int64_t>(
                    1, std::llround(static_cast<double>(learning::interval_days(step.after.stability, 0.9, learner)) *
                                    (0.6 + 0.8 * chance(random))));
            }
            // A same-day retry succeeds 85 percent of the time. A later review succeeds with the
            // probability the model gives for the days that have passed, so the log carries the
            // trace of `learner` that the fit has to recover.
            const bool recalled = elapsed == 0 ? chance(random) < 0.85
                                               : chance(random) < learning::retrievability(static_cast<double>(elapsed),
                                                                                           step.after.stability, learner);
            grade = recalled ? learning::Grade::Good : learning::Grade::Again;
            day += elapsed;
            // The new state must be in place before the next round, which takes its interval and
            // its recall probability from step.after.
            step = learning::grade_step(step.after, grade, day, 0.9, learner);
            history.push_back({day, grade});
        }
    }
    return log;
}

void fit(const char* name, std::size_t words, std::size_t grades_per_word) {
    const auto log = simulate(words, grades_per_word, 11);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    // Both runs fit the same log.
    for (const unsigned threads : {std::max(1U, std::thread::hardware_concurrency()), 1U}) {
        // Taken once the log is in memory, so the difference printed below leaves the log's own
        // size out.
        const double before = now_mib();
        reset_peak();
        learning::FitControl control;
        control.threads = threads;
        const auto started = Clock::now();
        const auto fitted = learning::fit_memory_model(log, learning::default_weights, control);
        const std::chrono::duration<double> took = Clock::now() - started;
        if (!fitted) {
            std::printf("%s: %s\n", name, fitted.error().c_str());
            return;
        }
        std::printf("%-34s %2u threads: %6.2f s, %6.1f MiB over the log; log loss %.4f (defaults %.4f)\n", name, threads,
                    took.count(), peak_mib() - before, fitted->fitted.log_loss, fitted->current.log_loss);
    }
}

void adopt(std::size_t words, std::size_t grades_per_word) {
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-memory-fit-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    auto store = db::open_word_store(folder);
    if (!store) {
        std::printf("adopt: %s\n", store.error().c_str());
        return;
    }
    const auto log = simulate(words, grades_per_word, 12);
    auto connection = (*store)->lock();
    if (!connection) return;
    db::Connection& c = **connection;
    // The book as grading would have left it, written in one go.
    static_cast<void>(c.execute_batch("BEGIN; INSERT INTO topics (topic) VALUES ('Bench')"));
    // ?1 serves as both id and text, so one bound number fills the row: id 1 becomes the word
    // "w1".
    auto word = c.prepare("INSERT INTO words (id, word, meaning, topic) VALUES (?1, 'w' || ?1, 'm', 'Bench')");
    auto graded = c.prepare("INSERT INTO grade_log (word_id, grade, day) VALUES (?1, ?2, ?3)");
    // Stability and difficulty are the same for every word instead of being worked out from its
    // grades. The last day and the due day share one parameter, the day of the word's last grade.
    auto memory = c.prepare(
        "INSERT INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses) "
        "VALUES (?1, 1, 5, CURRENT_TIMESTAMP, ?2, ?2, ?3, 0)");
    if (!word || !graded || !memory) return;
    for (std::size_t w = 0; w < log.size(); ++w) {
        // Ids start at 1, so the history at index 0 belongs to word 1.
        const auto id = static_cast<std::int64_t>(w + 1);
        word->reset();
        static_cast<void>(db::bind_all(*word, id));
        static_cast<void>(db::run_to_end(*word));
        for (const auto& g : log[w]) {
            graded->reset();
            static_cast<void>(db::bind_all(*graded, id, static_cast<std::int64_t>(g.grade), g.day));
            static_cast<void>(db::run_to_end(*graded));
        }
        memory->reset();
        static_cast<void>(db::bind_all(*memory, id, log[w].back().day, static_cast<std::int64_t>(log[w].size())));
        static_cast<void>(db::run_to_end(*memory));
    }
    static_cast<void>(c.execute_batch("COMMIT"));
    // Started after the commit, so writing the book is not part of the time reported for adopting
    // the weights.
    const auto started = Clock::now();
    // The last argument is the number of grades in the log: 100,000 words with 10 grades make
    // 1,000,000.
    const auto adopted = db::adopt_weights(c, learner, static_cast<std::int64_t>(words * grades_per_word));
    const std::chrono::duration<double> took = Clock::now() - started;
    std::printf("adopting on %zu words, %zu grades: %.2f s%s\n", words, words * grades_per_word, took.count(),
                adopted ? "" : (" (" + adopted.error() + ")").c_str());
    std::filesystem::remove_all(folder);
}

}  // namespace

void workload(std::size_t words) {
    std::vector<learning::WordState> states;
    for (const auto& history : simulate(words, 5, 13)) {
        std::optional<learning::WordState> state;
        // Replays a history grade by grade, starting from no state at all. The grades were drawn
        // with `learner`, but the state is built with the default weights, the same ones
        // simulate_workload is given below.
        for (const auto& g : history) state = learning::grade_step(state, g.grade, g.day, 0.9, learning::default_weights).after;
        states.push_back(*state);
    }
    // The order matters: the line printed at the end reads costs[2] as the figure for 0.90.
    const std::vector<double> retentions = {0.80, 0.85, 0.90, 0.95};
    const auto started = Clock::now();
    const auto costs = learning::simulate_workload(states, 400, retentions, learning::default_weights);
    const std::chrono::duration<double> took = Clock::now() - started;
    std::printf("a year of reviews of %zu words at four retentions: %.2f s (%.1f reviews a day at 0.90)\n", words,
                took.count(), costs[2].reviews_per_day);
}

// The second number passed to fit and adopt is grades per word, so 10,000 words with 10 grades
// give the 100,000 in the label. fit resets the peak before each measurement, so the steps ahead
// of it do not count towards its memory figure.
int main() {
    workload(10'000);
    fit("100,000 grades on 10,000 words", 10'000, 10);
    fit("1,000,000 grades on 100,000 words", 100'000, 10);
    adopt(100'000, 10);
    return 0;
}
