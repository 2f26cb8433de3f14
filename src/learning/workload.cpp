/*
 * Estimates the review load and the words still remembered for each candidate retention by
 * simulating every word day by due day. Each retention starts again from the words as given, and
 * each simulated grade feeds next_memory, whose stability sets the next due day.
 */
#include "learning/workload.hpp"

#include <algorithm>
#include <random>

namespace quillory::learning {

std::vector<Workload> simulate_workload(std::span<const WordState> words, std::int64_t today,
                                        std::span<const double> retentions, const Weights& weights, int days) {
    std::vector<Workload> costs;
    const std::int64_t end = today + days;
    for (const double retention : retentions) {
        // Seeded anew for each retention, so that all of them start from the same sequence of
        // draws.
        std::mt19937_64 random(20'240'101);
        std::uniform_real_distribution<double> chance(0, 1);
        std::int64_t reviews = 0;
        double remembered = 0;
        for (const WordState& word : words) {
            Memory memory{word.stability, word.difficulty};
            std::int64_t last = word.last_day;
            // Scheduled by the retention being costed, not by the one it was graded with.
            std::int64_t due = std::max(today, last + interval_days(memory.stability, retention, weights));
            // Ends because interval_days returns at least 1, so the due day always moves forward.
            // A word due on day 90 when today is 100 is reviewed on 100, with the overdue days
            // counted in its elapsed time.
            while (due < end) {
                const std::int64_t elapsed = std::max<std::int64_t>(due - last, 0);
                const double recall = retrievability(static_cast<double>(elapsed), memory.stability, weights);
                const Grade grade = chance(random) < recall ? Grade::Good : Grade::Again;
                memory = next_memory(memory, elapsed, grade, weights);
                last = due;
                due = last + interval_days(memory.stability, retention, weights);
                ++reviews;
            }
            remembered += retrievability(static_cast<double>(std::max<std::int64_t>(end - last, 0)), memory.stability, weights);
        }
        // The average needs days to be above zero.
        costs.push_back({retention, static_cast<double>(reviews) / days, remembered});
    }
    return costs;
}

}  // namespace quillory::learning
