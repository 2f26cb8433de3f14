#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"

namespace quillory::db {

// Words graded Again that come back the same day, after a relearning step, before any other due
// word; and the steps, in minutes. Made after the review tables. A deleted word leaves nothing.
Result<void> create_relearning_tables(Connection& connection);

// The steps by default: once, ten minutes after the Again.
inline const std::vector<std::int64_t> default_relearning_steps = {10};
// The longest step: a day, after which the word is simply due again.
inline constexpr std::int64_t max_relearning_step = 1440;
inline constexpr std::size_t max_relearning_steps = 10;

Result<std::vector<std::int64_t>> read_relearning_steps(Connection& connection);
Result<void> write_relearning_steps(Connection& connection, const std::vector<std::int64_t>& steps);

// A moment by the local clock as whole minutes since 1970-01-01 00:00 local time: what a step
// is counted in, on the same clock as the learning day.
std::int64_t local_minute(const learning::LocalMoment& moment);

// After a grade made at `now` with spaced repetition on: an Again starts the word on its first
// step, a Good moves it to its next step or, after the last, out of relearning. True when the
// word came, moved or went, so that the reminders' wait is worked out anew.
Result<bool> relearn_after_grade(Connection& connection, std::int64_t word_id, learning::Grade grade,
                                 const learning::LocalMoment& now);
// After a grade was taken back: the word's steps as its remaining grades of the learning day
// `today` leave them, the next one counted from `now`.
Result<void> relearn_after_undo(Connection& connection, std::int64_t word_id, std::int64_t today,
                                const learning::LocalMoment& now);

// The minute the next word in relearning falls due (of an active topic, not known); nothing
// when no word is in relearning.
Result<std::optional<std::int64_t>> next_relearning_minute(Connection& connection);
// The word in relearning due by `now` the longest, which comes before any other; nothing when
// none is due. Shown, it comes back after its step again unless it is graded.
Result<std::optional<Word>> due_relearning_word(Connection& connection, const learning::LocalMoment& now);
Result<void> relearning_shown(Connection& connection, std::int64_t word_id, const learning::LocalMoment& now);
// Words to go over again today: in relearning, of an active topic and not known.
Result<std::int64_t> relearning_count(Connection& connection);

}  // namespace quillory::db
