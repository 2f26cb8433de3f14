#include "commands/learning_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/desktop.hpp"
#include "core/json.hpp"
#include "core/languages.hpp"
#include "core/utf8.hpp"
#include "core/wake_channel.hpp"
#include "db/learning.hpp"
#include "db/memory_weights.hpp"
#include "db/relearning.hpp"
#include "db/word_store.hpp"
#include "core/json_writer.hpp"
#include "db/reviews.hpp"
#include "learning/memory_model.hpp"
#include "learning/quiet_hours.hpp"
#include "scheduler/review.hpp"

namespace quillory {

// Relearning steps as a page sends them: whole minutes.
template <>
struct JsonReader<std::vector<std::int64_t>> {
    static Result<std::vector<std::int64_t>> read(const ArgValue& arg) {
        if (!arg.json.is_array()) return unexpected(arg.json, "an array of minutes");
        std::vector<std::int64_t> minutes;
        for (const Json& step : arg.json) {
            if (!step.is_number_integer()) return unexpected(step, "a whole number of minutes");
            minutes.push_back(step.get<std::int64_t>());
        }
        return minutes;
    }
};

namespace commands {
namespace {

constexpr std::array themes = {"system", "light", "dark"};
const std::string null_answer = "null";
constexpr double min_retention = 0.70;
constexpr double max_retention = 0.97;

// A record read from the locked store, answered as JSON.
template <class Read>
Outcome answer_record(const Call& call, Read read) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto record = read(**connection);
    if (!record) return std::move(record).take_error();
    return json_text(*record);
}

Outcome get_known_words(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("topicId"));
    if (!in) return std::move(in).take_error();
    const auto& [db, topic_id] = *in;
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto ids = db::known_word_ids(**connection, topic_id);
    if (!ids) return std::move(ids).take_error();
    return to_json_text(Json(*ids));
}

Outcome set_word_known(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"), arg<bool>("known"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id, known] = *in;
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    if (auto done = db::set_word_known(**connection, id, known); !done) return std::move(done).take_error();
    return null_answer;
}

Outcome get_preferences(const Call& call) { return answer_record(call, db::read_preferences); }

// The refusal for preferences that cannot be stored; nothing when they can.
std::optional<std::string> refusal(const db::Preferences& preferences) {
    if (std::find(themes.begin(), themes.end(), preferences.theme) == themes.end()) {
        return "The theme must be \"system\", \"light\" or \"dark\"";
    }
    // Written so that NaN is refused too.
    if (!(preferences.retention >= min_retention && preferences.retention <= max_retention)) {
        return "Desired retention must be from 0.70 to 0.97";
    }
    if (preferences.relearning_steps.size() > db::max_relearning_steps ||
        std::any_of(preferences.relearning_steps.begin(), preferences.relearning_steps.end(),
                    [](std::int64_t minutes) { return minutes < 1 || minutes > db::max_relearning_step; })) {
        return "Relearning steps are from 1 to 1440 minutes, at most 10 of them";
    }
    if (preferences.quiet_start.has_value() != preferences.quiet_end.has_value()) {
        return "Quiet hours need both a start and an end";
    }
    if (!preferences.quiet_start) return std::nullopt;
    for (const std::string& time : {*preferences.quiet_start, *preferences.quiet_end}) {
        if (!learning::parse_clock(time)) return "A time of day is written HH:MM, from 00:00 to 23:59: \"" + time + "\"";
    }
    if (*preferences.quiet_start == *preferences.quiet_end) return "Quiet hours cannot start and end at the same time";
    return std::nullopt;
}

std::optional<std::string> language_refusal(const std::optional<std::string>& language) {
    if (!language || is_supported_language(*language)) return std::nullopt;
    return "Unknown language \"" + echo_sent(*language) + "\"";
}

// Sets `into` from the argument `key` when the page gave it; an omitted key keeps what is stored.
template <class T>
Result<void> take_given(const Call& call, std::string_view key, T& into) {
    if (!call.has(key)) return {};
    auto value = call.fetch(arg<T>(key));
    if (!value) return std::move(value).take_error();
    into = std::move(*value);
    return {};
}

// An argument the page may leave out: nothing when absent or null.
template <class T>
Result<std::optional<T>> given(const Call& call, std::string_view key) {
    if (!call.has(key)) return std::optional<T>();
    return call.fetch(arg<std::optional<T>>(key));
}

Outcome update_preferences(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<SchedulerHandle>("scheduler"), state<Desktop>("desktop"));
    if (!in) return std::move(in).take_error();
    const auto& [db, scheduler, desktop] = *in;
    // Quiet hours are switched as one: both times (or both nulls), or neither.
    if (call.has("quietStart") != call.has("quietEnd")) return fail("Quiet hours need both a start and an end");
    db::Preferences preferences;
    bool new_language = false;
    {
        auto connection = db->lock();  // a poisoned lock answers its text
        if (!connection) return std::move(connection).take_error();
        auto stored = db::read_preferences(**connection);
        if (!stored) return std::move(stored).take_error();
        const std::optional<std::string> language_before = stored->language;
        preferences = std::move(*stored);
        for (const auto& given : {take_given(call, "theme", preferences.theme),
                                  take_given(call, "quietStart", preferences.quiet_start),
                                  take_given(call, "quietEnd", preferences.quiet_end),
                                  take_given(call, "spaced", preferences.spaced),
                                  take_given(call, "retention", preferences.retention),
                                  take_given(call, "quiz", preferences.quiz),
                                  take_given(call, "speakReminders", preferences.speak_reminders),
                                  take_given(call, "language", preferences.language),
                                  take_given(call, "relearningSteps", preferences.relearning_steps)}) {
            if (!given) return fail(given.error());
        }
        if (auto refused = refusal(preferences)) return fail(*refused);
        if (auto refused = language_refusal(preferences.language)) return fail(*refused);
        new_language = preferences.language != language_before;
        if (auto stored_now = db::write_preferences(**connection, preferences); !stored_now) {
            return std::move(stored_now).take_error();
        }
        // As a saved setting does: posted under the lock, so the scheduler reads the new hours.
        static_cast<void>(scheduler->sender.send());
    }
    // The tray, the next reminder and every window speak the new language, as every window
    // follows the new theme; told once the store is let go, as telling the desktop may wait.
    if (new_language) desktop->use_language(preferences.language);
    desktop->emit_event("preferences-changed", json_text(preferences));
    return null_answer;
}

// {"language": the user's choice or null, "systemLanguage": the system's, if we speak it,
// "effective": the one spoken}.
Outcome get_language(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<SystemLanguages>("languages"));
    if (!in) return std::move(in).take_error();
    const auto& [db, system_languages] = *in;
    std::optional<std::string> chosen;
    {
        auto connection = db->lock();  // a poisoned lock answers its text
        if (!connection) return std::move(connection).take_error();
        auto read = db::read_language(**connection);
        if (!read) return std::move(read).take_error();
        chosen = std::move(*read);
    }
    const auto system = first_supported_language(system_languages->preferred());
    JsonWriter out;
    const auto optional_text = [&out](const std::optional<std::string>& text) {
        if (text) {
            out.string(*text);
        } else {
            out.raw("null");
        }
    };
    out.raw(R"({"language":)");
    optional_text(chosen);
    out.raw(R"(,"systemLanguage":)");
    optional_text(system);
    out.raw(R"(,"effective":)");
    out.string(effective_language(chosen, system));
    out.raw("}");
    return std::move(out).take();
}

Outcome get_progress(const Call& call) {
    auto in = call.read(state<learning::LocalClock>("clock"));
    if (!in) return std::move(in).take_error();
    const std::int64_t today = std::get<0>(*in)->today();
    return answer_record(call, [today](db::Connection& connection) { return db::read_progress(connection, today); });
}

// With `withLogId` true the answer ends with the grade's "logId", by which "undo_grade" can
// name exactly this grade.
Outcome grade_word(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<Desktop>("desktop"), state<learning::LocalClock>("clock"),
                        arg<std::int64_t>("id"), arg<std::string>("grade"));
    if (!in) return std::move(in).take_error();
    const auto& [db, desktop, clock, id, grade_name] = *in;
    auto with_log_id = given<bool>(call, "withLogId");
    if (!with_log_id) return std::move(with_log_id).take_error();
    const auto grade = learning::parse_grade(grade_name);
    if (!grade) return fail(R"(The grade must be "again" or "good")");
    // The reminders wait for a word put on a relearning step, where there are reminders.
    const auto scheduler = call.fetch(state<SchedulerHandle>("scheduler"));
    auto graded = grade_and_tell(*db, *desktop, *clock, id, *grade, [&scheduler] {
        if (scheduler) static_cast<void>((*scheduler)->sender.send());
    });
    if (!graded) return std::move(graded).take_error();
    JsonWriter out;
    db::write_json(out, graded->memory, std::nullopt);
    std::string answer = std::move(out).take();
    if (with_log_id->value_or(false)) {
        answer.pop_back();  // the memory's closing brace
        answer += R"(,"logId":)" + std::to_string(graded->log_id) + "}";
    }
    return answer;
}

// Without arguments the latest grade of all; given a grade's `logId` and its word's `id`, only
// that grade, refused once it is no longer the latest of its word.
Outcome undo_grade(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<Desktop>("desktop"), state<learning::LocalClock>("clock"));
    if (!in) return std::move(in).take_error();
    const auto& [db, desktop, clock] = *in;
    auto log_id = given<std::int64_t>(call, "logId");
    if (!log_id) return std::move(log_id).take_error();
    auto word_id = given<std::int64_t>(call, "id");
    if (!word_id) return std::move(word_id).take_error();
    if (log_id->has_value() != word_id->has_value()) return fail("A grade is named by both its logId and its word's id");
    std::optional<db::GradeRef> named;
    if (*log_id) named = db::GradeRef{**log_id, **word_id};
    auto undone = undo_and_tell(*db, *desktop, *clock, named);
    if (!undone) return std::move(undone).take_error();
    if (!*undone) return null_answer;
    return R"({"id":)" + std::to_string(**undone) + "}";
}

Outcome get_word_memory(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<learning::LocalClock>("clock"), arg<std::int64_t>("topicId"));
    if (!in) return std::move(in).take_error();
    const auto& [db, clock, topic_id] = *in;
    const std::int64_t today = clock->today();
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto memories = db::topic_memories(**connection, topic_id);
    if (!memories) return std::move(memories).take_error();
    auto model = db::stored_weights(**connection);
    if (!model) return std::move(model).take_error();
    JsonWriter out;
    out.raw("[");
    for (std::size_t i = 0; i < memories->size(); ++i) {
        if (i > 0) out.raw(",");
        db::write_json(out, (*memories)[i], today, model->weights);
    }
    out.raw("]");
    return std::move(out).take();
}

// The words to go over again today, for the word book's line.
Outcome get_relearning_count(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto count = db::relearning_count(**connection);
    if (!count) return std::move(count).take_error();
    return std::to_string(*count);
}

}  // namespace

void add_learning_commands(Dispatcher& dispatcher) {
    dispatcher.add({"get_known_words", Mode::Immediate, get_known_words});
    dispatcher.add({"set_word_known", Mode::Immediate, set_word_known});
    dispatcher.add({"get_preferences", Mode::Immediate, get_preferences});
    dispatcher.add({"update_preferences", Mode::Immediate, update_preferences});
    dispatcher.add({"get_language", Mode::Immediate, get_language});
    // The reminder log grows by one line a reminder: read away from the interface thread.
    dispatcher.add({"get_progress", Mode::Task, get_progress});
    dispatcher.add({"grade_word", Mode::Immediate, grade_word});
    dispatcher.add({"undo_grade", Mode::Immediate, undo_grade});
    dispatcher.add({"get_word_memory", Mode::Immediate, get_word_memory});
    dispatcher.add({"get_relearning_count", Mode::Immediate, get_relearning_count});
}

}  // namespace commands
}  // namespace quillory
