#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <span>
#include <vector>

#include "db/deck_imports.hpp"
#include "decks/collection.hpp"
#include "learning/memory_model.hpp"

namespace quillory::decks {

// Where a moment falls by the learner's local calendar and clock.
using LocalTime = std::function<learning::LocalMoment(std::time_t)>;

struct History {
    std::optional<db::ImportedMemory> memory;  // none when no review counted
    std::vector<db::ImportedGrade> grades;
};

// A card's reviews, in time order, graded again through the memory model as the learner would
// have graded them in this program: each on its learning day, its grade the review's ease;
// manual reschedules and reviews without an ease count for nothing; by the weights in use. A
// `cancel` seen set stops the replay where it is, its history partial.
History replay(std::span<const Review> reviews, double retention, const LocalTime& local_time,
               const learning::Weights& weights = learning::default_weights, const std::atomic<bool>* cancel = nullptr);

}  // namespace quillory::decks
