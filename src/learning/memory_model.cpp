/*
 * Works out how a word's memory changes with a grade and when the word is next due, by running the
 * shared formulas on plain doubles. In grade_step the elapsed days choose the new stability and
 * difficulty, through first_memory or next_memory, and interval_days turns that stability into a
 * due day. Nothing is kept between calls: the caller passes in the state before and stores the one
 * returned. The calendar functions at the end convert between dates and the day numbers used here.
 */
#include "learning/memory_model.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "learning/memory_formulas.hpp"

namespace quillory::learning {
namespace {

constexpr std::int64_t max_interval = 36500;

// The formulas compare grades with 1 to 4 and use grade - 1 as an index into the weights, so the
// enumerators' values must not change.
int number(Grade grade) { return static_cast<int>(grade); }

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
    // Reached only by a value that is none of the four enumerators.
    return "good";
}

double retrievability(double elapsed_days, double stability, const Weights& w) {
    return formulas::retrievability(elapsed_days, stability, formulas::Model<double>(w));
}

// Solves the retrievability formula for time. At a retention of 0.9 the power term equals the
// factor, so the interval is the stability itself: 2.3065 gives 2 days, and 0.212 rounds to 0 and
// is raised to 1.
std::int64_t interval_days(double stability, double retention, const Weights& w) {
    const double days = stability / formulas::Model<double>(w).factor * (std::pow(retention, 1 / -w[20]) - 1);
    // Negated so that NaN also ends here, as do infinity and values too large for llround to
    // convert.
    if (!(days < static_cast<double>(max_interval))) return max_interval;
    return std::clamp<std::int64_t>(std::llround(days), 1, max_interval);
}

double initial_difficulty(Grade grade, const Weights& w) {
    return formulas::initial_difficulty(number(grade), formulas::Model<double>(w));
}

// With the default weights, Again at difficulty 5 moves it to about 8.35, and the small pull
// towards the easy difficulty leaves about 8.34.
double next_difficulty(double difficulty, Grade grade, const Weights& w) {
    return formulas::next_difficulty(difficulty, number(grade), formulas::Model<double>(w));
}

// The result is not held to the stability limits here; next_memory gets that from
// formulas::next_stability.
double recall_stability(double stability, double difficulty, double retrievability, Grade grade, const Weights& w) {
    return formulas::recall_stability(stability, difficulty, retrievability, number(grade), formulas::Model<double>(w));
}

double forgotten_stability(double stability, double difficulty, double retrievability, const Weights& w) {
    return formulas::forgotten_stability(stability, difficulty, retrievability, formulas::Model<double>(w));
}

double same_day_stability(double stability, Grade grade, const Weights& w) {
    return formulas::same_day_stability(stability, number(grade), formulas::Model<double>(w));
}

Memory first_memory(Grade grade, const Weights& w) {
    const formulas::Model<double> model(w);
    return {formulas::first_stability(number(grade), model), formulas::initial_difficulty(number(grade), model)};
}

Memory next_memory(const Memory& memory, std::int64_t elapsed_days, Grade grade, const Weights& w) {
    // Stability follows from the difficulty the word had when it was graded.
    const formulas::Model<double> model(w);
    return {formulas::next_stability(memory.stability, memory.difficulty, static_cast<double>(elapsed_days),
                                     number(grade), model),
            formulas::next_difficulty(memory.difficulty, number(grade), model)};
}

GradeStep grade_step(const std::optional<WordState>& before, Grade grade, std::int64_t today, double retention,
                     const Weights& w) {
    GradeStep step;
    WordState& after = step.after;
    if (before) {
        // A day before the last one counts as 0, which sends next_memory down the same-day path.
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
    after.due_day = today + interval_days(after.stability, retention, w);
    return step;
}

// 03:59 is second 14,340, below 14,400, and belongs to the day before; 04:00 starts the new one.
std::int64_t learning_day(const LocalMoment& moment) {
    return moment.civil_day - (moment.seconds_of_day < learning_day_start_hour * 3600 ? 1 : 0);
}

// The month must be 1 to 12. A day past the month's end runs on into the next: 30 February 2023
// counts as 2 March.
std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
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
    // Keeps only the last digit, so for 2024 the quotients 2, 20, 202 and 2024 give 2, 0, 2 and 4.
    const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
    const auto y = static_cast<unsigned>(year);
    text = {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y), '-', digit(month / 10), digit(month),
            '-',           digit(day / 10), digit(day),    '\0'};
    return text;
}

}  // namespace quillory::learning
