#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::db {

// The spoken-word tables, made after the others: each topic's language, kept by topic id so a
// rename keeps it and forgotten by a trigger when the topic goes; and whether reminders are
// read aloud.
Result<void> create_speech_tables(Connection& connection);

struct TopicLanguage {
    std::int64_t topic_id = 0;
    std::string language;
};
// {"topicId", "language"}, as the pages receive it.
void write_json(JsonWriter& out, const TopicLanguage& language);
// The topics that have a language, ascending id.
Result<std::vector<TopicLanguage>> topic_languages(Connection& connection);
// Sets a topic's language, or clears it with nothing; fails for an id no topic has.
Result<void> set_topic_language(Connection& connection, std::int64_t topic_id,
                                const std::optional<std::string>& language);
// The language of the topic of this name, if it has one.
Result<std::optional<std::string>> language_of_topic(Connection& connection, std::string_view topic);

Result<bool> read_speak_reminders(Connection& connection);
Result<void> write_speak_reminders(Connection& connection, bool speak);

}  // namespace quillory::db
