#include "learning/memory_fit.hpp"

#include <LBFGSB.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>
#include <unsupported/Eigen/AutoDiff>

#include "learning/memory_formulas.hpp"

namespace quillory::learning {
namespace {

constexpr std::size_t weight_count = 21;
using Gradient = Eigen::Matrix<double, weight_count, 1>;
using Dual = Eigen::AutoDiffScalar<Gradient>;
using DualWeights = std::array<Dual, weight_count>;

// How far each weight lies from the defaults between one learner and another, as the model's
// authors measured it: the pull towards the starting point is in these units, so a weight
// that varies a lot between people moves freely and one that hardly varies stays put.
constexpr std::array<double, weight_count> weight_spread = {6.43, 9.66, 17.58, 27.85, 0.57, 0.28, 0.6,
                                                            0.12, 0.39, 0.18,  0.33,  0.3,  0.09, 0.16,
                                                            0.57, 0.25, 1.03,  0.31,  0.32, 0.14, 0.27};
// The pull's strength: worth this many reviews' loss per unit of spread squared.
constexpr double pull = 2.0;
// Below this the prediction's logarithm is taken as it; a certainty the data contradicts is
// costly but finite.
constexpr double least_probability = 1e-6;
// The pull on a first stability, worth this many reviews; on the logarithm of its ratio to
// where it started.
constexpr double first_pull = 5.0;
// Fewer reviews than this after a first grade say too little to move its stability.
constexpr std::size_t least_first_follow_ups = 8;
constexpr int fit_iterations = 120;
constexpr std::size_t reviews_per_thread = 20'000;

bool recalled(Grade grade) { return grade != Grade::Again; }
int number(Grade grade) { return static_cast<int>(grade); }

template <class T>
T log_loss_term(const T& predicted, bool recalled_it) {
    using std::log;
    const T p = formulas::clamp(predicted, least_probability, 1 - least_probability);
    return recalled_it ? T(-log(p)) : T(-log(T(1) - p));
}

// Walks a word's grades as the grade step does (a clock set back counts as the same day) and
// hands each review on a later day, with its predicted recall, to `on_review`.
template <class T, class OnReview>
void replay(const GradeHistory& grades, const formulas::Model<T>& w, OnReview&& on_review) {
    if (grades.empty()) return;
    T stability = formulas::first_stability(number(grades.front().grade), w);
    T difficulty = formulas::initial_difficulty(number(grades.front().grade), w);
    std::int64_t last_day = grades.front().day;
    for (std::size_t i = 1; i < grades.size(); ++i) {
        const DayGrade& graded = grades[i];
        const double elapsed = static_cast<double>(std::max<std::int64_t>(graded.day - last_day, 0));
        if (elapsed > 0) on_review(formulas::retrievability(T(elapsed), stability, w), recalled(graded.grade));
        const T next_stability = formulas::next_stability(stability, difficulty, elapsed, number(graded.grade), w);
        difficulty = formulas::next_difficulty(difficulty, number(graded.grade), w);
        stability = next_stability;
        last_day = graded.day;
    }
}

struct Cancelled : std::exception {};

// The training loss over words split into one share per thread: the mean log loss and the
// pull towards the start, with its gradient by weight.
class Objective {
public:
    Objective(std::span<const GradeHistory> words, const Weights& start, const FitControl& control)
        : words_(words), start_(start), control_(control) {
        const formulas::Model<double> model(start_);
        for (const GradeHistory& grades : words_) replay(grades, model, [&](double, bool) { ++reviews_; });
        const std::size_t threads =
            std::clamp<std::size_t>(reviews_ / reviews_per_thread, 1, std::max(1U, control_.threads));
        const std::size_t share = (words_.size() + threads - 1) / threads;
        for (std::size_t first = 0; first < words_.size(); first += share)
            shares_.push_back(words_.subspan(first, std::min(share, words_.size() - first)));
    }

    [[nodiscard]] std::size_t reviews() const { return reviews_; }

    // Weights are fitted in units of their spread, so that one step means as much for each.
    double operator()(const Eigen::VectorXd& scaled, Eigen::VectorXd& gradient) {
        if (control_.cancel && control_.cancel->load()) throw Cancelled{};
        DualWeights w;
        for (std::size_t i = 0; i < weight_count; ++i)
            w[i] = Dual(scaled[static_cast<Eigen::Index>(i)] * weight_spread[i], weight_count, static_cast<int>(i));
        const formulas::Model<Dual> model(w);

        std::vector<Dual> sums(shares_.size(), Dual(0.0));
        {
            std::vector<std::jthread> workers;
            for (std::size_t s = 1; s < shares_.size(); ++s)
                workers.emplace_back([&, s] { sums[s] = share_loss(shares_[s], model); });
            sums[0] = share_loss(shares_[0], model);
        }
        Dual total(0.0);
        for (const Dual& sum : sums) total += sum;

        const double n = static_cast<double>(std::max<std::size_t>(reviews_, 1));
        double value = total.value() / n;
        gradient.resize(static_cast<Eigen::Index>(weight_count));
        for (std::size_t i = 0; i < weight_count; ++i) {
            const auto e = static_cast<Eigen::Index>(i);
            // d/dscaled = d/dw * spread.
            double slope = total.derivatives()[e];
            if (i < 4) {
                const double away = std::log(w[i].value() / start_[i]);
                value += first_pull * away * away / n;
                slope += 2 * first_pull * away / w[i].value();
            } else {
                const double away = (w[i].value() - start_[i]) / weight_spread[i];
                value += pull * away * away / n;
                slope += 2 * pull * away / weight_spread[i];
            }
            gradient[e] = slope / n * weight_spread[i];
        }
        if (value < best_value_) {
            best_value_ = value;
            best_ = scaled;
        }
        ++evaluations_;
        if (control_.progress) control_.progress(std::min(evaluations_, fit_iterations - 1), fit_iterations);
        return value;
    }

    [[nodiscard]] const Eigen::VectorXd& best() const { return best_; }

private:
    static Dual share_loss(std::span<const GradeHistory> words, const formulas::Model<Dual>& model) {
        Dual sum(0.0);
        for (const GradeHistory& grades : words)
            replay(grades, model, [&](const Dual& predicted, bool recalled_it) {
                sum += log_loss_term(predicted, recalled_it);
            });
        return sum;
    }

    std::span<const GradeHistory> words_;
    Weights start_;
    const FitControl& control_;
    std::vector<std::span<const GradeHistory>> shares_;
    std::size_t reviews_ = 0;
    int evaluations_ = 0;
    double best_value_ = std::numeric_limits<double>::infinity();
    Eigen::VectorXd best_;
};

// A first grade's stability from the reviews that followed it: the stability whose forgetting
// curve best predicts whether each was recalled, drawn towards the default as the others are.
double first_stability(const std::vector<std::pair<double, bool>>& follow_ups, std::size_t grade_index,
                       const Weights& defaults) {
    using Dual1 = Eigen::AutoDiffScalar<Eigen::Matrix<double, 1, 1>>;
    const auto [low, high] = weight_bounds[grade_index];
    const double spread = weight_spread[grade_index];
    const double n = static_cast<double>(follow_ups.size());
    const formulas::Model<double> model(defaults);
    auto loss = [&](const Eigen::VectorXd& x, Eigen::VectorXd& gradient) {
        const Dual1 stability(x[0] * spread, 1, 0);
        Dual1 sum(0.0);
        for (const auto& [elapsed, recalled_it] : follow_ups) {
            const Dual1 base = Dual1(1) + model.factor * elapsed / stability;
            const Dual1 predicted = formulas::power(base, Dual1(model.decay));
            sum += log_loss_term(predicted, recalled_it);
        }
        // Stabilities differ by factors, so the pull is on their logarithm.
        const double away = std::log(stability.value() / defaults[grade_index]);
        gradient.resize(1);
        gradient[0] = (sum.derivatives()[0] + 2 * first_pull * away / stability.value()) / n * spread;
        return (sum.value() + first_pull * away * away) / n;
    };
    LBFGSpp::LBFGSBParam<double> param;
    param.max_iterations = 50;
    LBFGSpp::LBFGSBSolver<double> solver(param);
    Eigen::VectorXd x(1);
    x[0] = defaults[grade_index] / spread;
    const Eigen::VectorXd lb = Eigen::VectorXd::Constant(1, low / spread);
    const Eigen::VectorXd ub = Eigen::VectorXd::Constant(1, high / spread);
    double fx = 0;
    try {
        solver.minimize(loss, x, fx, lb, ub);
    } catch (const std::exception&) {
        return defaults[grade_index];  // a curve this flat says nothing either way
    }
    return std::clamp(x[0] * spread, low, high);
}

Weights with_first_stabilities(std::span<const GradeHistory> words) {
    std::array<std::vector<std::pair<double, bool>>, 4> follow_ups;
    for (const GradeHistory& grades : words) {
        if (grades.size() < 2) continue;
        const std::int64_t elapsed = grades[1].day - grades[0].day;
        if (elapsed <= 0) continue;  // the same day: the short-term weights tell that
        follow_ups[static_cast<std::size_t>(number(grades[0].grade) - 1)].emplace_back(static_cast<double>(elapsed),
                                                                                      recalled(grades[1].grade));
    }
    Weights start = default_weights;
    for (std::size_t g = 0; g < follow_ups.size(); ++g)
        if (follow_ups[g].size() >= least_first_follow_ups) start[g] = first_stability(follow_ups[g], g, default_weights);
    // A better first grade never leaves a word less stable than a worse one.
    for (std::size_t g = 1; g < 4; ++g) start[g] = std::max(start[g], start[g - 1]);
    return start;
}

}  // namespace

std::optional<std::string> weights_problem(const Weights& weights) {
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const auto [low, high] = weight_bounds[i];
        if (!(weights[i] >= low && weights[i] <= high)) {
            auto text = [](double value) {
                std::string written = std::to_string(value);
                written.erase(written.find_last_not_of('0') + 1);
                if (written.back() == '.') written.pop_back();
                return written;
            };
            return "w" + std::to_string(i) + " must be between " + text(low) + " and " + text(high);
        }
    }
    return std::nullopt;
}

ModelScore score_model(std::span<const GradeHistory> words, const Weights& weights) {
    constexpr std::size_t bins = 20;
    std::array<double, bins> predicted{};
    std::array<double, bins> actual{};
    std::array<double, bins> counts{};
    ModelScore score;
    double loss = 0;
    const formulas::Model<double> model(weights);
    for (const GradeHistory& grades : words)
        replay(grades, model, [&](double p, bool recalled_it) {
            loss += log_loss_term(p, recalled_it);
            const std::size_t bin = std::min(bins - 1, static_cast<std::size_t>(p * bins));
            predicted[bin] += p;
            actual[bin] += recalled_it ? 1 : 0;
            counts[bin] += 1;
            ++score.reviews;
        });
    if (score.reviews == 0) return score;
    const double n = static_cast<double>(score.reviews);
    score.log_loss = loss / n;
    double squares = 0;
    for (std::size_t b = 0; b < bins; ++b) {
        if (counts[b] == 0) continue;
        const double gap = (predicted[b] - actual[b]) / counts[b];
        squares += counts[b] * gap * gap;
    }
    score.rmse = std::sqrt(squares / n);
    return score;
}

Result<Weights> fit_weights(std::span<const GradeHistory> words, const FitControl& control) {
    const Weights start = with_first_stabilities(words);
    Objective objective(words, start, control);
    if (objective.reviews() == 0) return fail("There are no reviews on a later day to fit the model to");

    Eigen::VectorXd x(static_cast<Eigen::Index>(weight_count));
    Eigen::VectorXd lb(x.size());
    Eigen::VectorXd ub(x.size());
    for (std::size_t i = 0; i < weight_count; ++i) {
        const auto e = static_cast<Eigen::Index>(i);
        x[e] = start[i] / weight_spread[i];
        lb[e] = weight_bounds[i].first / weight_spread[i];
        ub[e] = weight_bounds[i].second / weight_spread[i];
    }
    LBFGSpp::LBFGSBParam<double> param;
    param.max_iterations = fit_iterations;
    param.epsilon = 1e-6;
    param.epsilon_rel = 1e-6;
    param.past = 3;
    param.delta = 1e-7;
    LBFGSpp::LBFGSBSolver<double> solver(param);
    double fx = 0;
    try {
        solver.minimize(objective, x, fx, lb, ub);
    } catch (const Cancelled&) {
        return fail(fit_cancelled);
    } catch (const std::exception&) {
        // A line search that cannot go further ends the fit where it got to: the best weights
        // seen are kept below.
    }
    if (control.cancel && control.cancel->load()) return fail(fit_cancelled);
    if (objective.best().size() != x.size()) return fail("The model could not be fitted to these grades");

    Weights fitted{};
    for (std::size_t i = 0; i < weight_count; ++i)
        fitted[i] = std::clamp(objective.best()[static_cast<Eigen::Index>(i)] * weight_spread[i], weight_bounds[i].first,
                               weight_bounds[i].second);
    if (control.progress) control.progress(fit_iterations, fit_iterations);
    return fitted;
}

Result<FitOutcome> fit_memory_model(std::span<const GradeHistory> words, const Weights& current,
                                    const FitControl& control) {
    FitOutcome outcome;
    outcome.words = static_cast<std::int64_t>(words.size());
    for (const GradeHistory& grades : words) outcome.reviews += static_cast<std::int64_t>(grades.size());
    if (outcome.reviews < fit_minimum_grades || outcome.words < fit_minimum_words) {
        const std::int64_t more_grades = std::max<std::int64_t>(fit_minimum_grades - outcome.reviews, 0);
        const std::int64_t more_words = std::max<std::int64_t>(fit_minimum_words - outcome.words, 0);
        return fail("The model is fitted from " + std::to_string(fit_minimum_grades) + " grades on " +
                    std::to_string(fit_minimum_words) + " words: " + std::to_string(more_grades) +
                    " more grades and " + std::to_string(more_words) + " more words are needed");
    }
    // Every fifth word is held back, so the comparison is made on reviews the fit never saw.
    std::vector<GradeHistory> seen;
    std::vector<GradeHistory> unseen;
    for (std::size_t i = 0; i < words.size(); ++i) (i % 5 == 4 ? unseen : seen).push_back(words[i]);
    auto fitted = fit_weights(seen, control);
    if (!fitted) return std::move(fitted).take_error();
    outcome.weights = *fitted;
    outcome.current = score_model(unseen, current);
    outcome.fitted = score_model(unseen, outcome.weights);
    return outcome;
}

}  // namespace quillory::learning
