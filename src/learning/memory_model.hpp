#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quillory::learning {

// How well the learner recalled a word; the numbers are the model's own.
enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// The grades a page or a notification may send: "again" and "good".
std::optional<Grade> parse_grade(std::string_view text);
std::string_view grade_text(Grade grade);

// The memory model's twenty-one weights, w0 to w20.
using Weights = std::array<double, 21>;

// The model's published default weights (FSRS-6), fitted by its authors on a large body of
// real reviews; used until the learner's own history is large enough to fit them anew.
inline constexpr Weights default_weights = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                            0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                            1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

// What the model knows of one word: how many days until recall falls to 90 % (stability) and
// how hard the word is, from 1 to 10 (difficulty).
struct Memory {
    double stability = 0;
    double difficulty = 0;
};

// The chance of recalling a word `elapsed_days` after its last grade.
double retrievability(double elapsed_days, double stability, const Weights& w = default_weights);

// Whole days until recall falls to `retention`: at least 1, at most 36,500.
std::int64_t interval_days(double stability, double retention, const Weights& w = default_weights);

// The difficulty a word starts with, from its first grade.
double initial_difficulty(Grade grade, const Weights& w = default_weights);
// The difficulty after a grade, drawn a little towards that of an easy word.
double next_difficulty(double difficulty, Grade grade, const Weights& w = default_weights);
// Stability after a successful recall (Hard, Good or Easy) on a later day, given the
// retrievability at that moment.
double recall_stability(double stability, double difficulty, double retrievability, Grade grade,
                        const Weights& w = default_weights);
// Stability after a word was forgotten (Again) on a later day.
double forgotten_stability(double stability, double difficulty, double retrievability,
                           const Weights& w = default_weights);
// Stability after a second grade on the same learning day.
double same_day_stability(double stability, Grade grade, const Weights& w = default_weights);

// A word's memory after its first grade.
Memory first_memory(Grade grade, const Weights& w = default_weights);
// A word's memory after a grade `elapsed_days` whole learning days after the one before.
Memory next_memory(const Memory& memory, std::int64_t elapsed_days, Grade grade, const Weights& w = default_weights);

// A word's state between grades, as its memory is kept.
struct WordState {
    double stability = 0;
    double difficulty = 0;
    std::int64_t last_day = 0;
    std::int64_t due_day = 0;
    std::int64_t grades = 0;
    std::int64_t lapses = 0;  // Again grades after the first grade
};

// One grade on learning day `today`: the state after it, and the whole days since the grade
// before (none for a first grade). A clock set back, or a log out of order, never runs time
// backwards for the model: those days are then 0.
struct GradeStep {
    WordState after;
    std::optional<std::int64_t> elapsed_days;
};
GradeStep grade_step(const std::optional<WordState>& before, Grade grade, std::int64_t today, double retention,
                     const Weights& w = default_weights);

// Learning days start at 04:00 local time, so a late evening and the small hours after it are
// one day of study.
inline constexpr int learning_day_start_hour = 4;

// A moment by the local calendar: the date as days since 1970-01-01 and the time of day in
// seconds.
struct LocalMoment {
    std::int64_t civil_day = 0;
    std::int64_t seconds_of_day = 0;
};
std::int64_t learning_day(const LocalMoment& moment);

// Where the commands read the local date and time; the platform's clock in the program.
struct LocalClock {
    std::function<LocalMoment()> now;
    [[nodiscard]] std::int64_t today() const { return learning_day(now()); }
};

// Days since 1970-01-01 and back, on the proleptic Gregorian calendar.
std::int64_t days_from_civil(int year, unsigned month, unsigned day);
// "YYYY-MM-DD".
std::array<char, 11> civil_text(std::int64_t days);

}  // namespace quillory::learning
