/*
 * Stores which language a topic is in and whether reminders are spoken, and reads both back. The
 * tables must be created before the other functions run, as these prepare their statements
 * directly against them. Topic languages are read through a join with topics, by id for the full
 * list and by topic text for a single lookup, while the spoken-reminder choice lives in one fixed
 * row.
 */
#include "db/speech.hpp"

namespace quillory::db {
namespace {

// The topics table must already exist, since SQLite refuses a trigger on a missing table. Running
// the batch again keeps stored values: the tables and trigger are left as they are, and the final
// insert is ignored once row 1 is there.
constexpr const char* speech_schema = R"(CREATE TABLE IF NOT EXISTS topic_languages (
    topic_id INTEGER PRIMARY KEY,
    language TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS forget_topic_language AFTER DELETE ON topics
BEGIN
    DELETE FROM topic_languages WHERE topic_id = old.id;
END;
CREATE TABLE IF NOT EXISTS speech_preferences (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    speak_reminders INTEGER NOT NULL DEFAULT 0
);
INSERT OR IGNORE INTO speech_preferences (id) VALUES (1);)";

}  // namespace

Result<void> create_speech_tables(Connection& connection) { return connection.execute_batch(speech_schema); }

// Topic 7 with language "de" becomes {"topicId":7,"language":"de"}.
void write_json(JsonWriter& out, const TopicLanguage& language) {
    out.raw(R"({"topicId":)");
    out.integer(language.topic_id);
    out.raw(R"(,"language":)");
    out.string(language.language);
    out.raw("}");
}

Result<std::vector<TopicLanguage>> topic_languages(Connection& connection) {
    // A topic deleted by another tool while its trigger did not exist yet is left out.
    auto query = connection.cached(
        "SELECT l.topic_id, l.language FROM topic_languages l JOIN topics t ON t.id = l.topic_id ORDER BY l.topic_id");
    if (!query) return std::move(query).take_error();
    std::vector<TopicLanguage> out;
    auto read = each_row(**query, [&out](const Statement& row) -> Result<void> {
        TopicLanguage entry;
        auto id = row.integer(0);
        if (!id) return std::move(id).take_error();
        entry.topic_id = *id;
        if (auto r = row.read_text(1, entry.language); !r) return r;
        out.push_back(std::move(entry));
        return {};
    });
    if (!read) return std::move(read).take_error();
    return out;
}

// Sets the topic's language, or removes it when none is given. Removing one that was never set
// succeeds and changes nothing.
Result<void> set_topic_language(Connection& connection, std::int64_t topic_id,
                                const std::optional<std::string>& language) {
    // The check for the topic and the write share one transaction, so a topic deleted through
    // another connection in between cannot leave a language row behind.
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto exists = connection.cached("SELECT 1 FROM topics WHERE id = ?1");
    if (!exists) return std::move(exists).take_error();
    if (auto bound = (*exists)->bind(1, topic_id); !bound) return bound;
    auto found = first_integer(**exists);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail("There is no topic with id " + std::to_string(topic_id));
    // Both statements take the topic as ?1, so one bind serves either. The primary key on topic_id
    // makes the insert replace an earlier language instead of adding a second row.
    auto write = connection.cached(language ? "INSERT OR REPLACE INTO topic_languages (topic_id, language) VALUES (?1, ?2)"
                                            : "DELETE FROM topic_languages WHERE topic_id = ?1");
    if (!write) return std::move(write).take_error();
    if (auto bound = (*write)->bind(1, topic_id); !bound) return bound;
    // Only the insert has a ?2; binding it on the delete would be out of range.
    if (language) {
        if (auto bound = (*write)->bind(2, *language); !bound) return bound;
    }
    if (auto done = run_to_end(**write); !done) return done;
    return transaction->commit();
}

// Nothing comes back both for an unknown topic and for one without a language, so callers cannot
// tell the two apart. The text must match as stored.
Result<std::optional<std::string>> language_of_topic(Connection& connection, std::string_view topic) {
    auto query = connection.cached(
        "SELECT l.language FROM topic_languages l JOIN topics t ON t.id = l.topic_id WHERE t.topic = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<std::string>();
    std::optional<std::string> language;
    if (auto r = (*query)->read_optional_text(0, language); !r) return std::move(r).take_error();
    return language;
}

Result<bool> read_speak_reminders(Connection& connection) {
    auto query = connection.cached("SELECT speak_reminders FROM speech_preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    // A row deleted by another tool reads as the default; the next save writes it again.
    if (*step == Step::Done) return false;
    return (*query)->boolean(0);
}

// Inserting with replace, where an UPDATE would change nothing if row 1 were missing, stores the
// choice either way.
Result<void> write_speak_reminders(Connection& connection, bool speak) {
    auto write = connection.cached("INSERT OR REPLACE INTO speech_preferences (id, speak_reminders) VALUES (1, ?1)");
    if (!write) return std::move(write).take_error();
    if (auto bound = (*write)->bind(1, std::int64_t{speak}); !bound) return bound;
    return run_to_end(**write);
}

}  // namespace quillory::db
