#include "commands/speech_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include "core/desktop.hpp"
#include "core/utf8.hpp"
#include "db/speech.hpp"
#include "db/word_store.hpp"
#include "speech/voices.hpp"

namespace quillory::commands {
namespace {

const std::string null_answer = "null";

// A language as given (a tag or null), in its usual case; refused when it is not a tag.
Result<std::optional<std::string>> language_of(const std::optional<std::string>& given) {
    if (!given) return std::optional<std::string>();
    auto tag = speech::language_tag(*given);
    if (!tag) return fail("\"" + echo_sent(*given) + "\" is not a language tag");
    return std::optional<std::string>(std::move(tag));
}

Outcome get_voices(const Call& call) {
    auto in = call.read(state<Desktop>("desktop"));
    if (!in) return std::move(in).take_error();
    auto voices = std::get<0>(*in)->voices();
    // No speech service: no voices, which the pages show as such.
    if (!voices) return std::string("[]");
    std::sort(voices->begin(), voices->end(), [](const Voice& a, const Voice& b) {
        return std::tie(a.language, a.name) < std::tie(b.language, b.name);
    });
    return json_text(*voices);
}

// The voices as far as they are known, null before the speech engine was first asked for:
// enough to draw a speaker without starting the engine.
Outcome get_known_voices(const Call& call) {
    auto in = call.read(state<Desktop>("desktop"));
    if (!in) return std::move(in).take_error();
    const auto voices = std::get<0>(*in)->known_voices();
    if (!voices) return null_answer;
    return json_text(*voices);
}

Outcome get_topic_languages(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto languages = db::topic_languages(**connection);
    if (!languages) return std::move(languages).take_error();
    return json_text(*languages);
}

Outcome set_topic_language(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"), arg<std::optional<std::string>>("language"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id, given] = *in;
    auto language = language_of(given);
    if (!language) return std::move(language).take_error();
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    if (auto set = db::set_topic_language(**connection, id, *language); !set) return std::move(set).take_error();
    return null_answer;
}

Outcome speak(const Call& call) {
    auto in = call.read(state<Desktop>("desktop"), arg<std::string>("text"), arg<std::optional<std::string>>("language"));
    if (!in) return std::move(in).take_error();
    const auto& [desktop, text, given] = *in;
    auto language = language_of(given);
    if (!language) return std::move(language).take_error();
    if (auto started = speech::say(*desktop, text, *language); !started) return std::move(started).take_error();
    return null_answer;
}

Outcome stop_speaking(const Call& call) {
    auto in = call.read(state<Desktop>("desktop"));
    if (!in) return std::move(in).take_error();
    std::get<0>(*in)->stop_speaking();
    return null_answer;
}

}  // namespace

void add_speech_commands(Dispatcher& dispatcher) {
    // The speech service may take seconds to start at its first use, and the voices are
    // awaited: off the interface thread and out of the other tasks' way. Words and stops are
    // only handed to the speech thread.
    dispatcher.add({"get_voices", Mode::SpeechTask, get_voices});
    dispatcher.add({"get_known_voices", Mode::Immediate, get_known_voices});
    dispatcher.add({"get_topic_languages", Mode::Immediate, get_topic_languages});
    dispatcher.add({"set_topic_language", Mode::Immediate, set_topic_language});
    dispatcher.add({"speak", Mode::SpeechTask, speak});
    dispatcher.add({"stop_speaking", Mode::Immediate, stop_speaking});
}

}  // namespace quillory::commands
