#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory {

// The one connection, shared by the command thread and the scheduler under one lock.
using DbState = Guarded<db::Connection>;

struct Word {
    std::int64_t id = 0;
    std::string word;
    std::string meaning;
    std::string topic;
    std::int64_t times_shown = 0;
    std::optional<std::string> last_shown;
    std::string created_at;
};

struct Topic {
    std::int64_t id = 0;
    std::string topic;
    bool is_active = false;
};

struct Settings {
    std::int64_t id = 0;
    std::int64_t interval_minutes = 0;
    bool is_active = false;
};

// The word book page's query; its keys are camel case, unlike the records.
struct GetWordsParams {
    std::int64_t topic_id = 0;
    std::string sort_field;
    std::string sort_direction;
    std::optional<std::string> search;
};

// Records as the pages receive them: keys are the column names, in column order.
void write_json(JsonWriter& out, const Word& word);
void write_json(JsonWriter& out, const Topic& topic);
void write_json(JsonWriter& out, const Settings& settings);

template <>
struct JsonReader<GetWordsParams> {
    static Result<GetWordsParams> read(const ArgValue& arg);
};

namespace db {

inline constexpr int open_flags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);
inline constexpr int busy_timeout_ms = 5000;
// How long a statement waits for another program's hold once the book is open: every page
// command (and the scheduler, which holds the same lock meanwhile) must answer within a second,
// a wait in the lock's queue included.
inline constexpr int held_wait_ms = 250;
inline constexpr const char* file_name = "quillory.db";

// Creates the folder, opens (or creates) the file and brings it to its schema. A damaged file
// (its quick check fails), a read-only file and a file in a read-only folder open read-only,
// with the refusal every write then answers, and are never brought to the schema.
Result<std::shared_ptr<DbState>> open_word_store(const std::filesystem::path& data_folder);
// The same connection alone, for reopening the book in place.
Result<Connection> open_word_book(const std::filesystem::path& data_folder);

// The first problem SQLite's quick check finds, or nothing for a sound file; an error when
// the check cannot run at all (not a database, locked, unreadable).
Result<std::optional<std::string>> quick_check(Connection& connection);

// Whether another program holds the book's write lock now; asked without waiting. A book that
// takes no writes is never held.
bool held_by_another(Connection& connection);

// Writes the log into the book and empties it, so that the file alone is the whole book while
// the program is not running (a copy of it, a sync tool's); left for the next start when another
// program reads meanwhile. Nothing for a book that takes no writes.
void write_log_into_book(Connection& connection);

// Whether another connection has the book open at all, asked without waiting; when none has,
// this one keeps the file to itself from now until it closes, so that none can open it meanwhile
// (the book may then be moved). A book that takes no writes is never asked about.
bool open_elsewhere(Connection& connection);

// Row readers by column position, in the column orders every query selects.
Result<Word> read_word(const Statement& row);
// Fills an existing Word so a loop over many rows reuses its strings.
Result<void> read_word_into(const Statement& row, Word& into);
Result<Topic> read_topic(const Statement& row);
Result<Settings> read_settings_row(const Statement& row);

// Reads the settings row; also what the reminder scheduler uses.
Result<Settings> read_settings(Connection& connection);

}  // namespace db
}  // namespace quillory
