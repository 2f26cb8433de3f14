#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/desktop.hpp"
#include "core/wake_channel.hpp"
#include "core/result.hpp"
#include "db/reviews.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"

namespace quillory {

// Grades a word on the learning day of `clock` and tells every page ("word-graded"); when the
// grade puts the word on a relearning step or takes it off one, `steps_changed` runs after.
Result<db::Graded> grade_and_tell(DbState& db, Desktop& desktop, const learning::LocalClock& clock,
                                  std::int64_t word_id, learning::Grade grade,
                                  const std::function<void()>& steps_changed = {});
// Takes back the latest grade (or only the named one while it is its word's latest, refused
// otherwise) and tells every page; a word in relearning goes back to the step its day's other
// grades leave it on.
Result<std::optional<std::int64_t>> undo_and_tell(DbState& db, Desktop& desktop, const learning::LocalClock& clock,
                                                  std::optional<db::GradeRef> named = std::nullopt);

// What a reminder graded from its notification needs for as long as its cards may be answered.
// The desktop is not owned: it owns the notifications, and so outlives every answer.
struct ReviewReminders {
    Desktop* desktop = nullptr;
    std::shared_ptr<DbState> db;
    learning::LocalClock clock;
    // A steady clock for how long a card has been on screen; the steady clock's own when empty.
    std::function<std::chrono::steady_clock::duration()> steady_now;
    // Tells the reminders that a word's relearning steps changed, so their wait is worked out anew.
    WakeNudge steps_changed;
};

// An answer this soon after its confirmation appeared is the second click of the double click
// that graded: it is not taken.
inline constexpr std::chrono::seconds confirmation_guard{1};

// Shows `word` as a card with "Again" and "Good" (after "Show Meaning" when `quiz`): a grade
// closes it and shows a confirmation that can take exactly that grade back, which brings the
// card back; once the grade is gone another way, the confirmation says so instead. Where no
// notification can be shown, the cards come in the program's own window, which closes by itself
// after `lasting`; the answer is what the first card's notification answered.
Result<void> show_review(const std::shared_ptr<const ReviewReminders>& reminders, const Word& word, const WordLink& link,
                         bool quiz, std::chrono::steady_clock::duration lasting);

}  // namespace quillory
