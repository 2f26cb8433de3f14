#pragma once

// The memory model's formulas over any number type: plain doubles when a word is graded, and
// numbers that carry their derivatives when the weights are fitted to a learner's grades, so
// that both use the very same model.

#include <algorithm>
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

// Retrievability decays as a power of time; both numbers follow from the last weight so that
// recall is exactly 90 % when the elapsed time equals the stability.
template <class T, class W>
T factor(const W& w) {
    const T decay = -w[20];
    return power(T(0.9), T(T(1) / decay)) - 1;
}

template <class T, class W>
T retrievability(const T& elapsed_days, const T& stability, const W& w) {
    const T base = T(1) + factor<T>(w) * elapsed_days / stability;
    return power(base, T(-w[20]));
}

template <class T, class W>
T unclamped_initial_difficulty(int grade, const W& w) {
    using std::exp;
    return w[4] - exp(w[5] * double(grade - 1)) + 1;
}

template <class T, class W>
T initial_difficulty(int grade, const W& w) {
    return clamp(unclamped_initial_difficulty<T>(grade, w), min_difficulty, max_difficulty);
}

template <class T, class W>
T next_difficulty(const T& difficulty, int grade, const W& w) {
    const T moved = difficulty - w[6] * double(grade - 3) * (T(10) - difficulty) / 9;
    const T reverted = w[7] * unclamped_initial_difficulty<T>(4, w) + (T(1) - w[7]) * moved;
    return clamp(reverted, min_difficulty, max_difficulty);
}

template <class T, class W>
T recall_stability(const T& stability, const T& difficulty, const T& recall, int grade, const W& w) {
    using std::exp;
    const T hard_penalty = grade == 2 ? T(w[15]) : T(1);
    const T easy_bonus = grade == 4 ? T(w[16]) : T(1);
    return stability * (T(1) + exp(w[8]) * (T(11) - difficulty) * power(stability, T(-w[9])) *
                                   (exp(w[10] * (T(1) - recall)) - 1) * hard_penalty * easy_bonus);
}

template <class T, class W>
T forgotten_stability(const T& stability, const T& difficulty, const T& recall, const W& w) {
    using std::exp;
    const T long_term = w[11] * power(difficulty, T(-w[12])) * (power(T(stability + 1), T(w[13])) - 1) *
                        exp(w[14] * (T(1) - recall));
    // Never more than a same-day Again would leave.
    const T same_day = stability / exp(w[17] * w[18]);
    return long_term < same_day ? long_term : same_day;
}

template <class T, class W>
T same_day_stability(const T& stability, int grade, const W& w) {
    using std::exp;
    const T increase = exp(w[17] * (double(grade - 3) + w[18])) * power(stability, T(-w[19]));
    if (grade == 1 || increase > 1.0) return stability * increase;
    return stability;
}

template <class T, class W>
T first_stability(int grade, const W& w) {
    return clamp(T(w[static_cast<std::size_t>(grade - 1)]), min_stability, max_stability);
}

// The stability after a grade `elapsed_days` whole learning days after the one before (0: the
// same day), from the memory the word had before it.
template <class T, class W>
T next_stability(const T& stability, const T& difficulty, double elapsed_days, int grade, const W& w) {
    T next;
    if (elapsed_days <= 0) {
        next = same_day_stability(stability, grade, w);
    } else {
        const T recall = retrievability(T(elapsed_days), stability, w);
        next = grade == 1 ? forgotten_stability(stability, difficulty, recall, w)
                          : recall_stability(stability, difficulty, recall, grade, w);
    }
    return clamp(next, min_stability, max_stability);
}

}  // namespace quillory::learning::formulas
