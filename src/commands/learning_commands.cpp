#include "commands/learning_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/desktop.hpp"
#include "core/json.hpp"
#include "core/wake_channel.hpp"
#include "db/learning.hpp"
#include "db/word_store.hpp"
#include "learning/quiet_hours.hpp"

namespace quillory::commands {
namespace {

constexpr std::array themes = {"system", "light", "dark"};
const std::string null_answer = "null";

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

Outcome update_preferences(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<SchedulerHandle>("scheduler"), state<Desktop>("desktop"),
                        arg<std::string>("theme"), arg<std::optional<std::string>>("quietStart"),
                        arg<std::optional<std::string>>("quietEnd"));
    if (!in) return std::move(in).take_error();
    const auto& [db, scheduler, desktop, theme, quiet_start, quiet_end] = *in;
    const db::Preferences preferences{theme, quiet_start, quiet_end};
    if (auto refused = refusal(preferences)) return fail(*refused);
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    if (auto stored = db::write_preferences(**connection, preferences); !stored) return std::move(stored).take_error();
    // As a saved setting does: posted under the lock, so the scheduler reads the new hours.
    static_cast<void>(scheduler->sender.send());
    // Every window follows the new theme at once.
    desktop->emit_event("preferences-changed", json_text(preferences));
    return null_answer;
}

Outcome get_progress(const Call& call) { return answer_record(call, db::read_progress); }

}  // namespace

void add_learning_commands(Dispatcher& dispatcher) {
    dispatcher.add({"get_known_words", Mode::Immediate, get_known_words});
    dispatcher.add({"set_word_known", Mode::Immediate, set_word_known});
    dispatcher.add({"get_preferences", Mode::Immediate, get_preferences});
    dispatcher.add({"update_preferences", Mode::Immediate, update_preferences});
    dispatcher.add({"get_progress", Mode::Immediate, get_progress});
}

}  // namespace quillory::commands
