#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "learning/memory_model.hpp"

namespace quillory::learning {

// What a desired retention costs over the next `days` days: the reviews a day on average and
// the words remembered at the end (the sum of their chances of recall then).
struct Workload {
    double retention = 0;
    double reviews_per_day = 0;
    double remembered = 0;
};

// The learner's graded words played forward from learning day `today` by the model: each
// reviewed on its due day for the retention, recalled or not as the model's chance says (drawn
// from a fixed seed, so the same book gives the same figures), and scheduled again.
std::vector<Workload> simulate_workload(std::span<const WordState> words, std::int64_t today,
                                        std::span<const double> retentions, const Weights& weights, int days = 365);

}  // namespace quillory::learning
