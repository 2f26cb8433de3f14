/*
 * Works out how well a word is remembered and when it is due again. grade_step takes one grade
 * through the whole path: it counts the days since the last grade, has first_memory or next_memory
 * produce a new stability and difficulty, and turns the stability into a due day. The functions
 * keep no state of their own, and both values are clamped before they go into a new state, so the
 * next grade starts from a stability above 0 and a difficulty of 1 to 10.
 */
#include "learning/memory_model.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillory::learning {
namespace {

constexpr double min_stability = 0.001;
constexpr double max_stability = 36500;
constexpr std::int64_t max_interval = 36500;
constexpr double min_difficulty = 1;
constexpr double max_difficulty = 10;

// Retrievability decays as a power of time; both numbers follow from the last weight so that
// recall is exactly 90 % when the elapsed time equals the stability.
double decay(const Weights& w) { return -w[20]; }
double factor(const Weights& w) { return std::pow(0.9, 1 / decay(w)) - 1; }

int number(Grade grade) { return static_cast<int>(grade); }

// Again makes the exponent 0 and gives exactly w[4]. With the default weights Easy gives about
// -4.77; next_difficulty needs that raw value, so clamping is left to the callers.
double unclamped_initial_difficulty(Grade grade, const Weights& w) {
    return w[4] - std::exp(w[5] * (number(grade) - 1)) + 1;
}

double clamp_stability(double stability) { return std::clamp(stability, min_stability, max_stability); }

}  // namespace

std::optional<Grade> parse_grade(std::string_view text) {
    if (text == "again") return Grade::Again;
    if (text == "good") return Grade::Good;
    return std::nullopt;
}

std::string_view grade_text(Grade grade) {
    switch (grade) {
        case Grade::Again: return "again";
        case Grade::Hard: return "hard";
        case Grade::Good: return "good";
        case Grade::Easy: return "easy";
    }
    // Reached only by a value outside the enum.
    return "good";
}

double retrievability(double elapsed_days, double stability, const Weights& w) {
    return std::pow(1 + factor(w) * elapsed_days / stability, decay(w));
}

std::int64_t interval_days(double stability, double retention, const Weights& w) {
    // retrievability solved for the time. At a retention of 0.9 the bracket equals factor(w), so
    // the days equal the stability; a lower retention gives a longer interval.
    const double days = stability / factor(w) * (std::pow(retention, 1 / decay(w)) - 1);
    // Written as a negation so that NaN also ends here, and llround never gets a number too large
    // for it.
    if (!(days < static_cast<double>(max_interval))) return max_interval;
    return std::clamp<std::int64_t>(std::llround(days), 1, max_interval);
}

double initial_difficulty(Grade grade, const Weights& w) {
    return std::clamp(unclamped_initial_difficulty(grade, w), min_difficulty, max_difficulty);
}

double next_difficulty(double difficulty, Grade grade, const Weights& w) {
    // Good moves nothing, Again raises and Easy lowers. The step shrinks as difficulty nears 10:
    // by the default weights, Again takes 5 to about 8.35, but 9 only to about 9.67.
    const double moved = difficulty - w[6] * (number(grade) - 3) * (10 - difficulty) / 9;
    const double reverted = w[7] * unclamped_initial_difficulty(Grade::Easy, w) + (1 - w[7]) * moved;
    return std::clamp(reverted, min_difficulty, max_difficulty);
}

double recall_stability(double stability, double difficulty, double retrievability, Grade grade, const Weights& w) {
    const double hard_penalty = grade == Grade::Hard ? w[15] : 1;
    const double easy_bonus = grade == Grade::Easy ? w[16] : 1;
    // The gain is 0 at a recall of 1 and grows as recall falls, so a late success counts for more.
    // With difficulty at most 10, the factor 11 - difficulty stays positive.
    return stability * (1 + std::exp(w[8]) * (11 - difficulty) * std::pow(stability, -w[9]) *
                                (std::exp(w[10] * (1 - retrievability)) - 1) * hard_penalty * easy_bonus);
}

double forgotten_stability(double stability, double difficulty, double retrievability, const Weights& w) {
    const double long_term = w[11] * std::pow(difficulty, -w[12]) * (std::pow(stability + 1, w[13]) - 1) *
                             std::exp(w[14] * (1 - retrievability));
    // Never more than a same-day Again would leave.
    return std::min(long_term, stability / std::exp(w[17] * w[18]));
}

double same_day_stability(double stability, Grade grade, const Weights& w) {
    const double increase = std::exp(w[17] * (number(grade) - 3 + w[18])) * std::pow(stability, -w[19]);
    // Only Again may shrink stability here. By the default weights, Good at 2.3065 gives a factor
    // of about 0.995, which is raised to 1 and leaves it unchanged.
    return stability * (grade == Grade::Again ? increase : std::max(increase, 1.0));
}

Memory first_memory(Grade grade, const Weights& w) {
    // The first four weights are the starting stabilities in grade order, so Good (3) reads w[2].
    return {clamp_stability(w[static_cast<std::size_t>(number(grade) - 1)]), initial_difficulty(grade, w)};
}

Memory next_memory(const Memory& memory, std::int64_t elapsed_days, Grade grade, const Weights& w) {
    double stability = 0;
    if (elapsed_days <= 0) {
        stability = same_day_stability(memory.stability, grade, w);
    } else {
        const double recall = retrievability(static_cast<double>(elapsed_days), memory.stability, w);
        stability = grade == Grade::Again ? forgotten_stability(memory.stability, memory.difficulty, recall, w)
                                          : recall_stability(memory.stability, memory.difficulty, recall, grade, w);
    }
    // Stability follows from the difficulty the word had when it was graded.
    return {clamp_stability(stability), next_difficulty(memory.difficulty, grade, w)};
}

GradeStep grade_step(const std::optional<WordState>& before, Grade grade, std::int64_t today, double retention,
                     const Weights& w) {
    GradeStep step;
    WordState& after = step.after;
    if (before) {
        step.elapsed_days = std::max<std::int64_t>(today - before->last_day, 0);
        const Memory next = next_memory({before->stability, before->difficulty}, *step.elapsed_days, grade, w);
        after.stability = next.stability;
        after.difficulty = next.difficulty;
        after.grades = before->grades + 1;
        after.lapses = before->lapses + (grade == Grade::Again ? 1 : 0);
    } else {
        const Memory first = first_memory(grade, w);
        after.stability = first.stability;
        after.difficulty = first.difficulty;
        after.grades = 1;
    }
    after.last_day = today;
    // Needs the new stability, so it follows both branches. The interval is at least 1, so the
    // word is never due again on the same learning day.
    after.due_day = today + interval_days(after.stability, retention, w);
    return step;
}

std::int64_t learning_day(const LocalMoment& moment) {
    // 03:59 is 14,340 seconds, below 14,400, and belongs to the day before; 04:00 starts the new
    // one.
    return moment.civil_day - (moment.seconds_of_day < learning_day_start_hour * 3600 ? 1 : 0);
}

std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
    // A day past the end of a valid month rolls over: 30 February 2023 counts as 2 March.
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::array<char, 11> civil_text(std::int64_t days) {
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
    // Years outside 0000-9999 do not occur in a learner's lifetime; they are clamped so the
    // text keeps its width.
    const int year = std::clamp(static_cast<int>(date.year()), 0, 9999);
    const auto month = static_cast<unsigned>(date.month());
    const auto day = static_cast<unsigned>(date.day());
    std::array<char, 11> text{};
    // Keeps only the last digit, so the divisions below need no remainder: 1984 / 10 is 198, which
    // gives '8'.
    const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
    const auto y = static_cast<unsigned>(year);
    text = {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y), '-', digit(month / 10), digit(month),
            '-',           digit(day / 10), digit(day),    '\0'};
    return text;
}

}  // namespace quillory::learning
