/*
 * Folds a card's reviews, oldest first, into one running memory: each counted review is graded
 * against the state the one before it left, and logged with that earlier state. The result's
 * memory and grade list grow together, so a cancelled replay still returns a matching pair.
 */
#include "decks/history.hpp"

namespace quillory::decks {
namespace {

constexpr int manual_review = 4;

// Milliseconds to whole seconds, rounding towards the past.
std::int64_t seconds_of(std::int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

}  // namespace

History replay(std::span<const Review> reviews, double retention, const LocalTime& local_time,
               const learning::Weights& weights, const std::atomic<bool>* cancel) {
    History history;
    std::optional<db::ImportedMemory>& memory = history.memory;
    for (const Review& review : reviews) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) break;
        if (review.ease < 1 || review.ease > 4 || review.type == manual_review) continue;
        const auto grade = static_cast<learning::Grade>(review.ease);
        // Rounded down before the day is taken: -1500 ms gives -2, not -1.
        const std::int64_t at = seconds_of(review.at_ms);
        const std::int64_t day = learning::learning_day(local_time(static_cast<std::time_t>(at)));
        db::ImportedGrade logged{static_cast<std::int64_t>(review.ease), at, day, std::nullopt, std::nullopt};
        // Copied before the step below replaces it; the first counted grade has none.
        logged.before = memory;
        std::optional<learning::WordState> was;
        if (memory) was = *memory;
        const auto [state, elapsed] = learning::grade_step(was, grade, day, retention, weights);
        logged.elapsed_days = elapsed;
        memory = db::ImportedMemory{state, at};
        history.grades.push_back(std::move(logged));
    }
    return history;
}

}  // namespace quillory::decks
