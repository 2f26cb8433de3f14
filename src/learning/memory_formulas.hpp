#pragma once

// The memory model's formulas over any number type: plain doubles when a word is graded, and
// numbers that carry their derivatives when the weights are fitted to a learner's grades, so
// that both use the very same model.

#include <array>
#include <cmath>
#include <cstddef>

namespace quillory::learning::formulas {

inline constexpr double min_stability = 0.001;
inline constexpr double max_stability = 36500;
inline constexpr double min_difficulty = 1;
inline constexpr double max_difficulty = 10;

// x^y where both may carry derivatives; the number types provide exp and log. Both are whole
// numbers of their type, never a pending expression of one.
template <class T>
T power(const T& x, const T& y) {
    using std::exp;
    using std::log;
    return T(exp(y * log(x)));
}
inline double power(double x, double y) { return std::pow(x, y); }

template <class T>
T clamp(const T& value, double low, double high) {
    if (value < low) return T(low);
    if (value > high) return T(high);
    return value;
}

// The weights with what follows from them alone, worked out once rather than at every grade:
// a fit goes over every grade of a learner's log for each step it takes.
template <class T>
struct Model {
    template <class Weights>
    explicit Model(const Weights& weights) {
        using std::exp;
        for (std::size_t i = 0; i < w.size(); ++i) w[i] = T(weights[i]);
        decay = T(-w[20]);
        // Retrievability decays as a power of time; both numbers follow from the last weight so
        // that recall is exactly 90 % when the elapsed time equals the stability.
        factor = T(power(T(0.9), T(T(1) / decay)) - 1);
        easy_difficulty = unclamped_initial_difficulty(4);
        recall_growth = T(exp(w[8]));
        same_day_again = T(exp(w[17] * w[18]));
    }

    [[nodiscard]] T unclamped_initial_difficulty(int grade) const {
        using std::exp;
        return T(w[4] - exp(w[5] * double(grade - 1)) + 1);
    }

    std::array<T, 21> w{};
    T decay;
    T factor;
    T easy_difficulty;
    T recall_growth;
    T same_day_again;
};

template <class T>
T retrievability(const T& elapsed_days, const T& stability, const Model<T>& m) {
    const T base = T(1) + m.factor * elapsed_days / stability;
    return power(base, m.decay);
}

template <class T>
T initial_difficulty(int grade, const Model<T>& m) {
    return clamp(m.unclamped_initial_difficulty(grade), min_difficulty, max_difficulty);
}

template <class T>
T next_difficulty(const T& difficulty, int grade, const Model<T>& m) {
    const auto& w = m.w;
    const T moved = difficulty - w[6] * double(grade - 3) * (T(10) - difficulty) / 9;
    const T reverted = w[7] * m.easy_difficulty + (T(1) - w[7]) * moved;
    return clamp(reverted, min_difficulty, max_difficulty);
}

template <class T>
T recall_stability(const T& stability, const T& difficulty, const T& recall, int grade, const Model<T>& m) {
    using std::exp;
    const auto& w = m.w;
    T growth = m.recall_growth * (T(11) - difficulty) * power(stability, T(-w[9])) * (exp(w[10] * (T(1) - recall)) - 1);
    if (grade == 2) growth *= w[15];
    if (grade == 4) growth *= w[16];
    return stability * (T(1) + growth);
}

template <class T>
T forgotten_stability(const T& stability, const T& difficulty, const T& recall, const Model<T>& m) {
    using std::exp;
    const auto& w = m.w;
    const T long_term = w[11] * power(difficulty, T(-w[12])) * (power(T(stability + 1), w[13]) - 1) *
                        exp(w[14] * (T(1) - recall));
    // Never more than a same-day Again would leave.
    const T same_day = stability / m.same_day_again;
    return long_term < same_day ? long_term : same_day;
}

template <class T>
T same_day_stability(const T& stability, int grade, const Model<T>& m) {
    using std::exp;
    const auto& w = m.w;
    const T increase = T(exp(w[17] * (double(grade - 3) + w[18]))) * power(stability, T(-w[19]));
    if (grade == 1 || increase > 1.0) return stability * increase;
    return stability;
}

template <class T>
T first_stability(int grade, const Model<T>& m) {
    return clamp(m.w[static_cast<std::size_t>(grade - 1)], min_stability, max_stability);
}

// The stability after a grade `elapsed_days` whole learning days after the one before (0: the
// same day), from the memory the word had before it.
template <class T>
T next_stability(const T& stability, const T& difficulty, double elapsed_days, int grade, const Model<T>& m) {
    T next;
    if (elapsed_days <= 0) {
        next = same_day_stability(stability, grade, m);
    } else {
        const T recall = retrievability(T(elapsed_days), stability, m);
        next = grade == 1 ? forgotten_stability(stability, difficulty, recall, m)
                          : recall_stability(stability, difficulty, recall, grade, m);
    }
    return clamp(next, min_stability, max_stability);
}

}  // namespace quillory::learning::formulas
