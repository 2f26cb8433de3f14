#include "decks/history.hpp"

#include <algorithm>

namespace quillory::decks {
namespace {

constexpr int manual_review = 4;

// Milliseconds to whole seconds, rounding towards the past.
std::int64_t seconds_of(std::int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

}  // namespace

History replay(std::span<const Review> reviews, double retention, const LocalTime& local_time) {
    History history;
    std::optional<db::ImportedMemory>& memory = history.memory;
    for (const Review& review : reviews) {
        if (review.ease < 1 || review.ease > 4 || review.type == manual_review) continue;
        const auto grade = static_cast<learning::Grade>(review.ease);
        const std::int64_t at = seconds_of(review.at_ms);
        const std::int64_t day = learning::learning_day(local_time(static_cast<std::time_t>(at)));
        db::ImportedGrade logged{static_cast<std::int64_t>(review.ease), at, day, std::nullopt, std::nullopt};
        db::ImportedMemory next;
        if (memory) {
            const db::ImportedMemory& was = *memory;
            logged.before = db::ImportedGrade::Before{was.stability, was.difficulty, was.last_at, was.last_day,
                                                      was.due_day,   was.grades,     was.lapses};
            // A clock set back, or a log out of order, must not run time backwards for the model.
            logged.elapsed_days = std::max<std::int64_t>(day - was.last_day, 0);
            const auto after = learning::next_memory({was.stability, was.difficulty}, *logged.elapsed_days, grade);
            next = {after.stability, after.difficulty, at,
                    day, 0, was.grades + 1, was.lapses + (grade == learning::Grade::Again ? 1 : 0)};
        } else {
            const auto first = learning::first_memory(grade);
            next = {first.stability, first.difficulty, at, day, 0, 1, 0};
        }
        next.due_day = day + learning::interval_days(next.stability, retention);
        memory = next;
        history.grades.push_back(std::move(logged));
    }
    return history;
}

}  // namespace quillory::decks
