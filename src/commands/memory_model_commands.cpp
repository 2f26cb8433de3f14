/*
 * Lets a page fit the memory model's weights to the stored grade log, read or replace the weights
 * in use, and estimate the workload at several retention levels. Fitting and simulating copy what
 * they need under the store's lock and release it before the long computation. A fit only returns
 * its weights; they come into use when the page sends them back through "set_memory_model". The
 * fit and its cancel request share one pair of atomic flags, which also keeps a second fit from
 * starting beside the first.
 */
#include "commands/memory_model_commands.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop.hpp"
#include "core/json_writer.hpp"
#include "db/memory_weights.hpp"
#include "db/word_store.hpp"
#include "db/learning.hpp"
#include "learning/memory_fit.hpp"
#include "learning/workload.hpp"

namespace quillory {

// The 21 weights a page sends, each a number.
struct WeightList {
    learning::Weights weights{};
};

// Checks the shape only: the element count first, so that every index in the loop is in range,
// then each element's type. Whole numbers pass too and become doubles. Whether the values are
// usable is left to weights_problem in set_model.
template <>
struct JsonReader<WeightList> {
    static Result<WeightList> read(const ArgValue& arg) {
        if (!arg.json.is_array() || arg.json.size() != learning::default_weights.size()) {
            return unexpected(arg.json, "an array of 21 weights");
        }
        WeightList list;
        for (std::size_t i = 0; i < list.weights.size(); ++i) {
            if (!arg.json[i].is_number()) return unexpected(arg.json[i], "a number");
            list.weights[i] = arg.json[i].get<double>();
        }
        return list;
    }
};

namespace commands {
namespace {

constexpr const char* progress_event = "memory-model-progress";
constexpr const char* busy_text = "The memory model is being fitted already";

// The flags shared by the handlers: running is claimed and released by RunningFit, while cancel is
// set by "cancel_memory_model" and watched through the pointer given to the fit.
struct Fits {
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
};

// Claims the single place for a fit for as long as the object lives, so every return from
// optimize, errors included, frees it again. An object that finds the place taken owns nothing and
// leaves both flags alone.
class RunningFit {
public:
    explicit RunningFit(Fits& fits) : fits_(fits) {
        bool idle = false;
        // Test and set are one atomic step: of two calls arriving together, one turns false into
        // true and the other gets false back.
        owns_ = fits_.running.compare_exchange_strong(idle, true);
        // A cancel left over from an earlier fit would otherwise stop this one at once.
        if (owns_) fits_.cancel = false;
    }
    // A copy would free the place in its destructor while the first object's fit still ran.
    RunningFit(const RunningFit&) = delete;
    RunningFit& operator=(const RunningFit&) = delete;
    ~RunningFit() {
        if (owns_) fits_.running = false;
    }
    [[nodiscard]] bool owns() const { return owns_; }

private:
    Fits& fits_;
    bool owns_ = false;
};

void write_weights(JsonWriter& out, const learning::Weights& weights) {
    out.raw("[");
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (i > 0) out.raw(",");
        out.real(weights[i]);
    }
    out.raw("]");
}

void write_score(JsonWriter& out, const learning::ModelScore& score) {
    out.raw(R"({"logLoss":)");
    out.real(score.log_loss);
    out.raw(R"(,"rmse":)");
    out.real(score.rmse);
    out.raw("}");
}

// The place is claimed before the log is read, so a refused call costs no wait for the store.
Outcome optimize(Fits& fits, const Call& call) {
    auto in = call.read(state<DbState>("state"), state<Desktop>("desktop"));
    if (!in) return std::move(in).take_error();
    const auto& [db, desktop] = *in;
    const RunningFit running(fits);
    if (!running.owns()) return fail(busy_text);

    // The log and the weights in use, in one short hold: the fit itself holds nothing.
    std::vector<learning::GradeHistory> words;
    learning::Weights current = learning::default_weights;
    {
        auto connection = db->lock();
        if (!connection) return std::move(connection).take_error();
        auto histories = db::grade_histories(**connection);
        if (!histories) return std::move(histories).take_error();
        words = std::move(*histories);
        auto stored = db::stored_weights(**connection);
        if (!stored) return std::move(stored).take_error();
        current = stored->weights;
    }

    learning::FitControl control;
    control.cancel = &fits.cancel;
    // hardware_concurrency may answer 0 when the count is unknown; the fit still gets one thread.
    control.threads = std::max(1U, std::thread::hardware_concurrency());
    // Starts below any count, so that a first report of 0 is told as well.
    int told = -1;
    Desktop& tell = *desktop;  // named again: Clang 14 cannot capture a binding
    // Repeats of the same count are dropped: reports of 0, 0, 1 send two events. The last count is
    // a plain int held by reference, so calls must not overlap or outlast this function.
    control.progress = [&told, &tell](int done, int total) {
        if (done == told) return;
        told = done;
        JsonWriter progress;
        progress.raw(R"({"done":)");
        progress.integer(done);
        progress.raw(R"(,"total":)");
        progress.integer(total);
        progress.raw("}");
        tell.emit_event(progress_event, std::move(progress).take());
    };
    auto outcome = learning::fit_memory_model(words, current, control);
    if (!outcome) return std::move(outcome).take_error();

    JsonWriter out;
    out.raw(R"({"weights":)");
    write_weights(out, outcome->weights);
    out.raw(R"(,"reviews":)");
    out.integer(outcome->reviews);
    out.raw(R"(,"words":)");
    out.integer(outcome->words);
    out.raw(R"(,"current":)");
    write_score(out, outcome->current);
    out.raw(R"(,"fitted":)");
    write_score(out, outcome->fitted);
    out.raw("}");
    return std::move(out).take();
}

// Expects the caller to hold the store's lock already, as get_model and set_model do, and so takes
// none itself. "reviews" is the number stored with the weights, while "grades" is counted afresh;
// the two drift apart as grading goes on.
Outcome answer_model(db::Connection& connection) {
    auto stored = db::stored_weights(connection);
    if (!stored) return std::move(stored).take_error();
    JsonWriter out;
    out.raw(R"({"weights":)");
    write_weights(out, stored->weights);
    out.raw(R"(,"source":)");
    out.string(stored->fitted ? "fitted" : "default");
    out.raw(R"(,"fittedAt":)");
    if (stored->fitted_at) {
        out.string(*stored->fitted_at);
    } else {
        out.raw("null");
    }
    out.raw(R"(,"reviews":)");
    out.integer(stored->reviews);
    // What the log holds now, so a page can say whether a fit can be made.
    auto counts = db::grade_counts(connection);
    if (!counts) return std::move(counts).take_error();
    out.raw(R"(,"grades":)");
    out.integer(counts->grades);
    out.raw(R"(,"words":)");
    out.integer(counts->words);
    out.raw("}");
    return std::move(out).take();
}

// What the retention chosen costs beside the usual choices, from the learner's own words.
Outcome simulate(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<learning::LocalClock>("clock"));
    if (!in) return std::move(in).take_error();
    const auto& [db, clock] = *in;
    std::optional<double> chosen;
    // An absent or null retention leaves chosen empty, and the stored preference is used instead.
    if (call.has("retention")) {
        auto read = call.fetch(arg<std::optional<double>>("retention"));
        if (!read) return std::move(read).take_error();
        chosen = *read;
    }
    std::vector<learning::WordState> words;
    learning::Weights weights = learning::default_weights;
    double retention = 0.9;
    {
        auto connection = db->lock();
        if (!connection) return std::move(connection).take_error();
        auto states = db::graded_states(**connection);
        if (!states) return std::move(states).take_error();
        words = std::move(*states);
        auto stored = db::stored_weights(**connection);
        if (!stored) return std::move(stored).take_error();
        weights = stored->weights;
        auto preferences = db::read_preferences(**connection);
        if (!preferences) return std::move(preferences).take_error();
        retention = preferences->retention;
    }
    if (chosen) retention = *chosen;
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // stored preference passes through the same check.
    if (!(retention >= 0.70 && retention <= 0.97)) return fail("Desired retention must be from 0.70 to 0.97");
    std::vector<double> retentions = {0.80, 0.85, 0.90, 0.95};
    // Compared with a tolerance, so rounding cannot list one level twice: 0.9 keeps the four
    // levels, while 0.87 makes five, sorted between 0.85 and 0.90.
    if (std::none_of(retentions.begin(), retentions.end(), [&](double r) { return std::abs(r - retention) < 1e-9; })) {
        retentions.push_back(retention);
    }
    std::sort(retentions.begin(), retentions.end());
    const auto costs = learning::simulate_workload(words, clock->today(), retentions, weights);
    JsonWriter out;
    out.raw("[");
    for (std::size_t i = 0; i < costs.size(); ++i) {
        out.raw(i == 0 ? R"({"retention":)" : R"(,{"retention":)");
        out.real(costs[i].retention);
        out.raw(R"(,"reviewsPerDay":)");
        out.real(costs[i].reviews_per_day);
        out.raw(R"(,"remembered":)");
        out.real(costs[i].remembered);
        out.raw("}");
    }
    out.raw("]");
    return std::move(out).take();
}

Outcome get_model(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();
    if (!connection) return std::move(connection).take_error();
    return answer_model(**connection);
}

// Adopting replays every graded word's log, a few seconds for a large book, so it runs as a
// task: the store's lock is held for exactly that write.
Outcome set_model(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::optional<WeightList>>("weights"));
    if (!in) return std::move(in).take_error();
    const auto& [db, list] = *in;
    std::optional<learning::Weights> weights;
    if (list) {
        // Unusable weights are refused before the lock is taken, leaving the store untouched. With
        // no list, weights stays empty and is passed on so.
        if (auto problem = learning::weights_problem(list->weights)) return fail(*problem);
        weights = list->weights;
    }
    // One hold covers the count, the write and the answer, so the page gets the model exactly as
    // this call left it.
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    auto counts = db::grade_counts(**connection);
    if (!counts) return std::move(counts).take_error();
    if (auto adopted = db::adopt_weights(**connection, weights, counts->grades); !adopted) {
        return std::move(adopted).take_error();
    }
    return answer_model(**connection);
}

}  // namespace

void add_memory_model_commands(Dispatcher& dispatcher) {
    // Shared by both lambdas, so the flags live as long as either handler does.
    auto fits = std::make_shared<Fits>();
    dispatcher.add({"optimize_memory_model", Mode::Task, [fits](const Call& call) { return optimize(*fits, call); }});
    dispatcher.add({"cancel_memory_model", Mode::Immediate, [fits](const Call&) -> Outcome {
                        // Copies running rather than storing true, so a cancel with no fit under
                        // way leaves the flag down. The answer does not wait for the fit to stop.
                        fits->cancel = fits->running.load();
                        return std::string("null");
                    }});
    dispatcher.add({"get_memory_model", Mode::Immediate, get_model});
    dispatcher.add({"simulate_workload", Mode::Task, simulate});
    dispatcher.add({"set_memory_model", Mode::Task, set_model});
}

}  // namespace commands
}  // namespace quillory
