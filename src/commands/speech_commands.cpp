#include "commands/speech_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include "core/desktop.hpp"
#include "core/json_writer.hpp"
#include "db/speech.hpp"
#include "db/word_store.hpp"
#include "speech/voices.hpp"

namespace quillory::commands {
namespace {

const std::string null_answer = "null";

std::string not_a_tag(const std::string& text) { return "\"" + text + "\" is not a language tag"; }

Outcome get_voices(const Call& call) {
    auto in = call.read(state<Desktop>("desktop"));
    if (!in) return std::move(in).take_error();
    auto voices = std::get<0>(*in)->voices();
    JsonWriter out;
    out.raw("[");
    // No speech service: no voices, which the pages show as such.
    if (voices) {
        std::sort(voices->begin(), voices->end(), [](const Voice& a, const Voice& b) {
            return std::tie(a.language, a.name) < std::tie(b.language, b.name);
        });
        for (std::size_t i = 0; i < voices->size(); ++i) {
            out.raw(i == 0 ? R"({"language":)" : R"(,{"language":)");
            out.string((*voices)[i].language);
            out.raw(R"(,"name":)");
            out.string((*voices)[i].name);
            out.raw("}");
        }
    }
    out.raw("]");
    return std::move(out).take();
}

Outcome get_topic_languages(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto languages = db::topic_languages(**connection);
    if (!languages) return std::move(languages).take_error();
    JsonWriter out;
    out.raw("[");
    for (std::size_t i = 0; i < languages->size(); ++i) {
        out.raw(i == 0 ? R"({"topicId":)" : R"(,{"topicId":)");
        out.integer((*languages)[i].topic_id);
        out.raw(R"(,"language":)");
        out.string((*languages)[i].language);
        out.raw("}");
    }
    out.raw("]");
    return std::move(out).take();
}

Outcome set_topic_language(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"), arg<std::optional<std::string>>("language"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id, given] = *in;
    std::optional<std::string> language;
    if (given) {
        language = speech::language_tag(*given);
        if (!language) return fail(not_a_tag(*given));
    }
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    if (auto set = db::set_topic_language(**connection, id, language); !set) return std::move(set).take_error();
    return null_answer;
}

Outcome speak(const Call& call) {
    auto in = call.read(state<Desktop>("desktop"), arg<std::string>("text"), arg<std::optional<std::string>>("language"));
    if (!in) return std::move(in).take_error();
    const auto& [desktop, text, given] = *in;
    if (!given) {
        if (auto started = desktop->speak(text, nullptr); !started) return std::move(started).take_error();
        return null_answer;
    }
    const auto language = speech::language_tag(*given);
    if (!language) return fail(not_a_tag(*given));
    auto voices = desktop->voices();
    if (!voices) return std::move(voices).take_error();
    const Voice* voice = speech::match_voice(*voices, *language);
    if (voice == nullptr) return fail(speech::no_voice_for(*language));
    if (auto started = desktop->speak(text, voice); !started) return std::move(started).take_error();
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
    // The speech service may take seconds to start at its first use: off the interface thread.
    dispatcher.add({"get_voices", Mode::Task, get_voices});
    dispatcher.add({"get_topic_languages", Mode::Immediate, get_topic_languages});
    dispatcher.add({"set_topic_language", Mode::Immediate, set_topic_language});
    dispatcher.add({"speak", Mode::Task, speak});
    dispatcher.add({"stop_speaking", Mode::Task, stop_speaking});
}

}  // namespace quillory::commands
