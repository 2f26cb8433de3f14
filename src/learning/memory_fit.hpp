#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "learning/memory_model.hpp"

namespace quillory::learning {

// The range each weight is kept within, as the model's authors publish it: outside it the
// model's curves stop meaning what they say (a stability that falls on recall, say).
inline constexpr std::array<std::pair<double, double>, 21> weight_bounds = {{
    {0.001, 100}, {0.001, 100}, {0.001, 100}, {0.001, 100},  // first stabilities
    {1, 10},      {0.001, 4},   {0.001, 4},   {0.001, 0.75},  // difficulty
    {0, 4.5},     {0, 0.8},     {0.001, 3.5},                 // stability after a recall
    {0.001, 5},   {0.001, 0.25}, {0.001, 0.9}, {0, 4},        // stability after a lapse
    {0, 1},       {1, 6},                                     // Hard and Easy
    {0, 2},       {0, 2},       {0, 0.8},                     // the same day
    {0.1, 0.8},                                               // the forgetting curve's decay
}};

// The first weight outside its range, said for a learner ("w20 must be between 0.1 and 0.8"),
// or nothing when all are within.
std::optional<std::string> weights_problem(const Weights& weights);

// One grade of a word, on its learning day.
struct DayGrade {
    std::int64_t day = 0;
    Grade grade = Grade::Good;
};
// A word's grades in the order they were made.
using GradeHistory = std::vector<DayGrade>;

// How well weights predict recall: the mean log loss of the predicted recall against each
// review on a later day than the one before (Again: forgotten; anything else: recalled), and
// the root mean square error between predicted and actual recall over reviews binned by
// their prediction.
struct ModelScore {
    double log_loss = 0;
    double rmse = 0;
    std::int64_t reviews = 0;
};
ModelScore score_model(std::span<const GradeHistory> words, const Weights& weights);

// What a fit may be given: a cancel looked at between evaluations, a report of progress (done
// out of total steps, on the fitting thread) and the threads it may use.
struct FitControl {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(int done, int total)> progress;
    unsigned threads = 1;
};
inline constexpr const char* fit_cancelled = "The fit was cancelled";

// The weights that best predict these words' recall: the first stabilities estimated from how
// each first grade was followed up, then every weight fitted together from the defaults by a
// bounded quasi-Newton method on gradients the number type carries, drawn towards the
// starting point in proportion to how few reviews there are.
Result<Weights> fit_weights(std::span<const GradeHistory> words, const FitControl& control);

// A fit as the learner is shown it: the weights fitted on four words in five, and both the
// weights in use and the fitted ones scored on the fifth they did not see.
inline constexpr std::int64_t fit_minimum_grades = 400;
inline constexpr std::int64_t fit_minimum_words = 100;
struct FitOutcome {
    Weights weights{};
    std::int64_t reviews = 0;  // grades in the log
    std::int64_t words = 0;
    ModelScore current;
    ModelScore fitted;
};
Result<FitOutcome> fit_memory_model(std::span<const GradeHistory> words, const Weights& current,
                                    const FitControl& control);

}  // namespace quillory::learning
