#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "learning/memory_fit.hpp"
#include "learning/memory_model.hpp"

namespace quillory::db {

// The memory model's weights in use, kept in the word book: a learner's fitted weights go
// where the book goes (a backup, a restore). Made after the review tables; the file's schema
// version moves to the one that has it.
Result<void> create_memory_weight_tables(Connection& connection);

struct StoredWeights {
    learning::Weights weights = learning::default_weights;
    bool fitted = false;
    std::optional<std::string> fitted_at;  // "YYYY-MM-DD HH:MM:SS", UTC
    std::int64_t reviews = 0;              // the grades they were fitted to
};
// The weights every use of the model takes: the fitted ones once adopted, else the defaults.
Result<StoredWeights> stored_weights(Connection& connection);

// How many grades the log holds, and on how many words.
struct GradeCounts {
    std::int64_t grades = 0;
    std::int64_t words = 0;
};
Result<GradeCounts> grade_counts(Connection& connection);

// The memory of every graded word the learner does not know yet, as the model plays it forward.
Result<std::vector<learning::WordState>> graded_states(Connection& connection);

// Every graded word's grades by learning day, in the order they were made, in one read.
Result<std::vector<learning::GradeHistory>> grade_histories(Connection& connection);

// Adopts fitted weights (or, given none, goes back to the defaults) and replays every graded
// word's log with them, so its memory, its due day and the memory each logged grade would
// restore on undo all follow the model now in use; in one transaction, all or nothing.
Result<void> adopt_weights(Connection& connection, const std::optional<learning::Weights>& weights,
                           std::int64_t reviews);

}  // namespace quillory::db
