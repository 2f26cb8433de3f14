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

// Tables of the learning features, made after the word book's own schema so a file of an older
// version opens unchanged and a newer file still opens in an older version.
Result<void> create_learning_tables(Connection& connection);

// Known words are never drawn for a reminder. They are kept by word id: a renamed topic keeps
// them, and a deleted word (one by one or with its topic) is forgotten by a trigger.
Result<std::vector<std::int64_t>> known_word_ids(Connection& connection, std::int64_t topic_id);
// Fails for an id no word has.
Result<void> set_word_known(Connection& connection, std::int64_t word_id, bool known);
Result<bool> any_known_words(Connection& connection);

struct Preferences {
    std::string theme = "system";            // "system", "light" or "dark"
    std::optional<std::string> quiet_start;  // "HH:MM", both or neither
    std::optional<std::string> quiet_end;
    // Spaced repetition: the draw brings back the word about to be forgotten, and reminders
    // are graded; kept in a table of their own.
    bool spaced = false;
    double retention = 0.9;  // the desired chance of recall when a word falls due
    bool quiz = false;       // the reminder shows the meaning only when asked
    // Each reminder's word read aloud in its topic's language; a table of its own too.
    bool speak_reminders = false;
    // The language the program speaks, a supported tag; null for the system's. A table of its own.
    std::optional<std::string> language;
    // Minutes after an Again at which the word comes back the same day; a table of its own.
    std::vector<std::int64_t> relearning_steps = {10};
};
// The chosen language alone, for the shell as it starts.
Result<std::optional<std::string>> read_language(Connection& connection);
Result<Preferences> read_preferences(Connection& connection);
Result<void> write_preferences(Connection& connection, const Preferences& preferences);
void write_json(JsonWriter& out, const Preferences& preferences);

// One line of the reminder log, written in the transaction that counts the word as shown.
Result<void> log_shown(Connection& connection, std::int64_t word_id, std::string_view topic);
Result<std::optional<std::int64_t>> topic_id_of(Connection& connection, std::string_view topic);

struct TopicProgress {
    std::int64_t id = 0;
    std::string topic;
    std::int64_t words = 0;
    std::int64_t shown = 0;  // words shown at least once
    std::int64_t known = 0;
    std::int64_t due = 0;  // graded words not known, due today or earlier
};
struct DayCount {
    std::string day;  // local date, YYYY-MM-DD
    std::int64_t count = 0;
};
struct Progress {
    std::vector<TopicProgress> topics;  // by name, as the topic list
    std::vector<DayCount> days;         // the last 30 local days, oldest first, today last
    std::int64_t today = 0;
    // Days in a row with a reminder, up to today, or up to yesterday while today has none yet.
    std::int64_t streak = 0;
    // Spaced repetition, by learning days.
    std::int64_t due = 0;
    std::int64_t graded_today = 0;
    std::optional<double> recall;
    std::vector<std::pair<std::int64_t, std::int64_t>> forecast;  // (learning day, words falling due)
    std::int64_t relearning = 0;  // words to go over again today
};
// `today` is the learning day the spaced-repetition figures are counted for.
Result<Progress> read_progress(Connection& connection, std::int64_t today);
void write_json(JsonWriter& out, const Progress& progress);

}  // namespace quillory::db
