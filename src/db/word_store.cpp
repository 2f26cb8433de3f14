#include "db/word_store.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "db/deck_imports.hpp"
#include "db/file_errors.hpp"
#include "db/learning.hpp"
#include "db/memory_weights.hpp"
#include "db/relearning.hpp"
#include "db/reviews.hpp"
#include "db/schema_version.hpp"
#include "db/speech.hpp"
#include "db/sync_store.hpp"
#include "db/word_order.hpp"

namespace quillory {

// The keys are fixed ASCII names: written as they stand, only the values need the writer.
void write_json(JsonWriter& out, const Word& word) {
    out.raw(R"({"id":)");
    out.integer(word.id);
    out.raw(R"(,"word":)");
    out.string(word.word);
    out.raw(R"(,"meaning":)");
    out.string(word.meaning);
    out.raw(R"(,"topic":)");
    out.string(word.topic);
    out.raw(R"(,"times_shown":)");
    out.integer(word.times_shown);
    out.raw(R"(,"last_shown":)");
    // The key is written either way, with null for a word that has no such time.
    if (word.last_shown) {
        out.string(*word.last_shown);
    } else {
        out.raw("null");
    }
    out.raw(R"(,"created_at":)");
    out.string(word.created_at);
    out.raw("}");
}

void write_json(JsonWriter& out, const Topic& topic) {
    out.raw(R"({"id":)");
    out.integer(topic.id);
    out.raw(R"(,"topic":)");
    out.string(topic.topic);
    out.raw(R"(,"is_active":)");
    out.boolean(topic.is_active);
    out.raw("}");
}

void write_json(JsonWriter& out, const Settings& settings) {
    out.raw(R"({"id":)");
    out.integer(settings.id);
    out.raw(R"(,"interval_minutes":)");
    out.integer(settings.interval_minutes);
    out.raw(R"(,"is_active":)");
    out.boolean(settings.is_active);
    out.raw("}");
}

Result<GetWordsParams> JsonReader<GetWordsParams>::read(const ArgValue& arg) {
    if (!arg.json.is_object()) {
        return unexpected(arg.json, "struct GetWordsParams");
    }
    // Checked before any field is read, so a repeated key fails even if its values are good; the
    // first one is named.
    if (!arg.duplicate_keys.empty()) {
        return fail("duplicate field `" + arg.duplicate_keys.front() + "`");
    }
    GetWordsParams params;
    // Answers a pointer into arg.json, good for as long as the argument is. A missing key fails as
    // "missing field `topicId`", whereas a null value is found here and left to the field's
    // reader.
    auto field = [&](const char* key) -> Result<const Json*> {
        const auto found = arg.json.find(key);
        if (found == arg.json.end()) {
            return fail(std::string("missing field `") + key + "`");
        }
        return &*found;
    };
    // Puts the field's name before the reader's own message, as in "field `topicId`: ...".
    auto with_field = [](const char* key, Error error) { return fail(std::string("field `") + key + "`: " + error.text); };

    auto topic_id = field("topicId");
    if (!topic_id) {
        return std::move(topic_id).take_error();
    }
    auto id = JsonReader<std::int64_t>::read({**topic_id, {}});
    if (!id) {
        return with_field("topicId", std::move(id).take_error());
    }
    params.topic_id = *id;

    // Both fields are required and read alike, each into its own member. Any text passes here, so
    // which sort fields and directions exist is for the user of the params to decide.
    for (const auto& [key, target] : {std::pair{"sortField", &params.sort_field},
                                      std::pair{"sortDirection", &params.sort_direction}}) {
        auto value = field(key);
        if (!value) {
            return std::move(value).take_error();
        }
        auto text = JsonReader<std::string>::read({**value, {}});
        if (!text) {
            return with_field(key, std::move(text).take_error());
        }
        *target = std::move(*text);
    }

    // Absent and null both mean "no search text".
    const auto search = arg.json.find("search");
    if (search != arg.json.end() && !search->is_null()) {
        auto text = JsonReader<std::string>::read({*search, {}});
        if (!text) {
            return with_field("search", std::move(text).take_error());
        }
        params.search = std::move(*text);
    }
    return params;
}

namespace db {
namespace {

// Run on each opening for writing: IF NOT EXISTS and OR IGNORE leave existing tables and the
// settings row alone. For the same reason a column added to this text would not reach a book that
// already has the table.
constexpr const char* schema = R"(CREATE TABLE IF NOT EXISTS words (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word TEXT NOT NULL,
    meaning TEXT NOT NULL,
    topic TEXT DEFAULT 'general',
    times_shown INTEGER DEFAULT 0,
    last_shown DATETIME,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS topics (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    topic TEXT UNIQUE,
    is_active BOOLEAN DEFAULT 0
);
CREATE TABLE IF NOT EXISTS settings (
    id INTEGER PRIMARY KEY,
    interval_minutes INTEGER DEFAULT 60,
    is_active BOOLEAN DEFAULT 0
);
INSERT OR IGNORE INTO settings (id, interval_minutes, is_active) VALUES (1, 60, 0);)";

// Without the create flag a file that has vanished fails to open instead of being made anew.
// NOMUTEX leaves it to the callers to use the connection one at a time.
constexpr int read_only_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Whether this process may make a file in the folder, found by making one: permission bits,
// access lists and read-only mounts all have their say, and only trying hears them all.
bool folder_takes_files(const std::filesystem::path& folder) {
    // The name must be one nothing else uses, as a file already there is emptied and then removed.
    const auto probe = folder / ".quillory-write-check";
    {
        // The inner block closes the stream before the removal, since Windows does not remove a
        // file that is open this way.
        const std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
    }
    std::error_code ignored;
    // A probe that cannot be removed does not change the answer: the folder did take a file.
    std::filesystem::remove(probe, ignored);
    return true;
}

Result<Connection> open_with(const std::string& path, int flags) {
    auto connection = Connection::open(path, flags);
    if (!connection) return connection;
    sqlite3_extended_result_codes(connection->handle(), 1);
    sqlite3_busy_timeout(connection->handle(), busy_timeout_ms);
    if (auto added = add_word_order_functions(*connection); !added) return std::move(added).take_error();
    return connection;
}

// A file whose tables opening rewrites is copied first, as it was, so there is a way back from
// the update as from any day's change. A failure names its cause in `cause`.
Result<void> back_up_before_rewrite(Connection& connection, const std::filesystem::path& folder, std::string& cause) {
    auto rewritten = review_tables_rewritten(connection);
    if (!rewritten) return std::move(rewritten).take_error();
    if (!*rewritten) return {};
    auto made = back_up(connection, folder, "Before migration " + std::to_string(current_schema_version), std::nullopt,
                        &cause);
    if (!made) return std::move(made).take_error();
    return {};
}

Result<void> bring_to_schema(Connection& connection) {
    if (auto done = connection.execute_batch(schema); !done) return done;
    if (auto done = create_learning_tables(connection); !done) return done;
    if (auto done = create_review_tables(connection); !done) return done;
    if (auto done = create_memory_weight_tables(connection); !done) return done;
    if (auto done = create_relearning_tables(connection); !done) return done;
    if (auto done = create_speech_tables(connection); !done) return done;
    // After every table an import writes to, so that an unfinished one can be taken back.
    if (auto done = create_deck_import_tables(connection); !done) return done;
    // Last: its triggers watch the tables made before it.
    return create_sync_tables(connection);
}

// Readers go on beside another program's write (a sync tool's, `sqlite3` inside BEGIN
// EXCLUSIVE), where the rollback journal's exclusive lock shuts them out too. The mode stays
// with the file. A book another program holds just now keeps its mode until the next start.
// A log that one large write made long (a deck's rows moving in) is cut back to a few MiB once
// its pages are in the book, rather than kept at that length until the program ends.
void use_write_ahead_log(Connection& connection) {
    static_cast<void>(connection.execute_batch("PRAGMA journal_mode=WAL; PRAGMA journal_size_limit=8388608"));
}

// The file's header says so (bytes 18 and 19 are 2); read before SQLite opens it.
bool in_write_ahead_mode(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    if (!in.read(header, sizeof header)) return false;
    return header[18] == 2 && header[19] == 2;
}

// The book's name as a URI that reads it without locks or a shared-memory file.
std::string immutable_uri(const std::filesystem::path& path) {
    std::string name = path_to_utf8(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    // A drive's path ("C:/…") is an absolute one only after a slash.
    std::string uri = name.size() > 1 && name[1] == ':' ? "file:/" : "file:";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte == '?' || byte == '#' || byte < 0x21 || byte >= 0x7f) {
            uri += '%';
            uri += hex[byte >> 4U];
            uri += hex[byte & 0xfU];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

constexpr const char* select_settings = "SELECT id, interval_minutes, is_active FROM settings WHERE id = 1";

}  // namespace

// Three answers: nothing for a sound book, a text for damage, and a failure when the check could
// not judge.
Result<std::optional<std::string>> quick_check(Connection& connection) {
    // Damage that stops the check itself is damage too; a file that is no database at all, or
    // one another program holds, is not for this check to judge.
    const auto damage = [&connection]() -> Result<std::optional<std::string>> {
        if ((sqlite3_extended_errcode(connection.handle()) & 0xff) == SQLITE_CORRUPT) {
            return std::optional<std::string>(sqlite3_errmsg(connection.handle()));
        }
        return connection.last_error();
    };
    // The 1 stops the check at its first finding, which is enough to refuse writes. Preparing can
    // already fail on damage, as SQLite may have to read the schema for it.
    auto check = connection.prepare("PRAGMA quick_check(1)");
    if (!check) return damage();
    auto step = check->step();
    if (!step) return damage();
    if (*step == Step::Done) return std::optional<std::string>();
    auto finding = check->text(0);
    if (!finding) return std::move(finding).take_error();
    if (*finding == "ok") return std::optional<std::string>();
    // The finding names the schema first ("*** in database main ***") and may run over lines.
    std::string words;
    std::size_t from = 0;
    // Joins the lines that are neither empty nor headings: "*** in database main ***", "first
    // fault" and "second fault" on three lines become "first fault second fault". The last line
    // has no newline, so `to` becomes the size and `from` then passes it, ending the loop.
    while (from <= finding->size()) {
        auto to = finding->find('\n', from);
        if (to == std::string::npos) to = finding->size();
        const std::string_view line = std::string_view(*finding).substr(from, to - from);
        if (!line.empty() && line.rfind("***", 0) != 0) words.append(words.empty() ? "" : " ").append(line);
        from = to + 1;
    }
    // With nothing but headings the whole finding is kept, so damage does not come back as an
    // empty text.
    return std::optional<std::string>(words.empty() ? *finding : words);
}

Result<Connection> open_word_book(const std::filesystem::path& data_folder) {
    std::error_code error;
    std::filesystem::create_directories(data_folder, error);
    if (error) {
        return fail("cannot create the data folder " + path_to_utf8(data_folder) + ": " + error.message());
    }
    const auto path = data_folder / file_name;
    const std::string where = path_to_utf8(path);
    // SQLite says "unable to open database file" for each of these; the user needs to know which.
    const auto status = std::filesystem::status(path, error);
    const bool exists = std::filesystem::exists(status);
    if (std::filesystem::is_directory(status)) {
        return fail("the word book " + where + " is a folder, not a file. Move or rename that folder, then start "
                    "Quillory again.");
    }
    if (exists && !std::ifstream(path, std::ios::binary)) {
        return fail("no permission to read the word book " + where);
    }
    auto connection = open_with(where, open_flags);
    if (!connection) {
        if (!exists && !folder_takes_files(data_folder)) {
            return fail("the folder " + path_to_utf8(data_folder) + " cannot be written, so the word book " + where +
                        " cannot be made there");
        }
        return connection;
    }
    // Closing a connection writes its log into the book: never before the book is known sound,
    // as a damaged one is never written.
    sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::optional<WriteRefusal> refusal;
    bool folder_shut = false;
    if (sqlite3_db_readonly(connection->handle(), "main") == 1) {
        refusal = WriteRefusal{WriteRefusal::Cause::ReadOnly,
                               "The word book is read-only: the file " + where + " cannot be written; nothing was changed"};
        // A read-only file on a read-only disk: no shared-memory file can be made beside it either.
        folder_shut = exists && !folder_takes_files(data_folder);
    } else if (exists && !folder_takes_files(data_folder)) {
        // SQLite writes its journal beside the book, so the book takes no change either.
        folder_shut = true;
        refusal = WriteRefusal{WriteRefusal::Cause::ReadOnly, "The word book is read-only: the folder " +
                                                                  path_to_utf8(data_folder) +
                                                                  " cannot be written; nothing was changed"};
    }
    if (refusal) {
        // Opened again read-only, so that not even SQLite itself can write to the file. A book
        // in write-ahead mode needs its shared-memory file beside it even to be read; where the
        // folder takes none, nothing can write the book either, so it is read as it stands.
        connection = open_with(folder_shut && in_write_ahead_mode(path) ? immutable_uri(path) : where, read_only_flags);
        if (!connection) return connection;
    }
    if (exists) {
        auto problem = quick_check(*connection);
        if (!problem) return std::move(problem).take_error();
        if (*problem) {
            refusal = WriteRefusal{WriteRefusal::Cause::Damaged,
                                   "The word book is damaged: " + **problem + "; nothing was changed"};
        }
    }
    if (!refusal && exists) {
        // No update without its copy: the book is then read as it is, and changed by nothing.
        std::string cause;
        if (auto copied = back_up_before_rewrite(*connection, data_folder, cause); !copied) {
            const bool full = cause == backup_cause::full;
            refusal = WriteRefusal{full ? WriteRefusal::Cause::NoRoom : WriteRefusal::Cause::ReadOnly,
                                   "The word book could not be copied before its update (" + copied.error() +
                                       "); nothing was changed"};
        }
    }
    if (!refusal) {
        if (auto done = bring_to_schema(*connection); !done) {
            if (!exists && no_room(Error{done.error()})) {
                return fail("the word book " + where + " cannot be made: " + full_disk_text(data_folder) + ". " +
                            free_space_advice(data_folder, "start Quillory again"));
            }
            return std::move(done).take_error();
        }
        use_write_ahead_log(*connection);
        sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_busy_timeout(connection->handle(), held_wait_ms);
        return connection;
    }
    if (sqlite3_db_readonly(connection->handle(), "main") != 1) {
        connection = open_with(where, read_only_flags);
        if (!connection) return connection;
    }
    sqlite3_busy_timeout(connection->handle(), held_wait_ms);
    connection->refuse_writes(std::move(*refusal));
    return connection;
}

bool held_by_another(Connection& connection) {
    if (connection.refusal()) return false;
    sqlite3_busy_timeout(connection.handle(), 0);
    const bool held = !connection.execute_batch("BEGIN IMMEDIATE") && connection.busy();
    if (!held && sqlite3_get_autocommit(connection.handle()) == 0) {
        static_cast<void>(connection.execute_batch("ROLLBACK"));
    }
    sqlite3_busy_timeout(connection.handle(), held_wait_ms);
    return held;
}

void write_log_into_book(Connection& connection) {
    if (connection.refusal()) return;
    static_cast<void>(connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
}

bool open_elsewhere(Connection& connection) {
    if (connection.refusal()) return false;
    sqlite3_busy_timeout(connection.handle(), 0);
    // In write-ahead mode every connection shares the file; the exclusive locking mode takes it
    // whole, which only a connection alone on it can.
    static_cast<void>(connection.execute_batch("PRAGMA locking_mode=EXCLUSIVE"));
    const bool alone = static_cast<bool>(connection.execute_batch("BEGIN EXCLUSIVE"));
    if (alone) {
        static_cast<void>(connection.execute_batch("COMMIT"));
    } else {
        if (sqlite3_get_autocommit(connection.handle()) == 0) static_cast<void>(connection.execute_batch("ROLLBACK"));
        static_cast<void>(connection.execute_batch("PRAGMA locking_mode=NORMAL"));
    }
    sqlite3_busy_timeout(connection.handle(), held_wait_ms);
    return !alone;
}

Result<std::shared_ptr<DbState>> open_word_store(const std::filesystem::path& data_folder) {
    // What a run that ended mid-way left, seen to before the book is opened: a cut restore
    // must never leave an empty new book in the place of its copy.
    finish_cut_restore(data_folder);
    remove_backup_leftovers(data_folder);
    auto connection = open_word_book(data_folder);
    if (!connection) return std::move(connection).take_error();
    // No import runs yet: the room one kept is a dead run's (a book opened read-only never got
    // to take it back).
    std::error_code ignored;
    std::filesystem::remove(data_folder / take_back_room_file, ignored);
    return std::make_shared<DbState>(std::move(*connection));
}

// Expects id, word, meaning, topic, times_shown, last_shown, created_at. A failure leaves `into`
// with some fields of this row and some of the one before, so it must not be used then.
Result<void> read_word_into(const Statement& row, Word& into) {
    auto id = row.integer(0);
    if (!id) return std::move(id).take_error();
    into.id = *id;
    if (auto r = row.read_text(1, into.word); !r) return r;
    if (auto r = row.read_text(2, into.meaning); !r) return r;
    if (auto r = row.read_text(3, into.topic); !r) return r;
    // The schema allows NULL in topic, times_shown and created_at, but a row with one fails here;
    // last_shown alone may be NULL.
    auto shown = row.integer(4);
    if (!shown) return std::move(shown).take_error();
    into.times_shown = *shown;
    if (auto r = row.read_optional_text(5, into.last_shown); !r) return r;
    return row.read_text(6, into.created_at);
}

Result<Word> read_word(const Statement& row) {
    Word word;
    if (auto read = read_word_into(row, word); !read) {
        return std::move(read).take_error();
    }
    return word;
}

// Expects id, topic, is_active.
Result<Topic> read_topic(const Statement& row) {
    auto id = row.integer(0);
    if (!id) return std::move(id).take_error();
    auto name = row.text(1);
    if (!name) return std::move(name).take_error();
    auto active = row.boolean(2);
    if (!active) return std::move(active).take_error();
    return Topic{*id, std::move(*name), *active};
}

Result<Settings> read_settings_row(const Statement& row) {
    auto id = row.integer(0);
    if (!id) return std::move(id).take_error();
    auto interval = row.integer(1);
    if (!interval) return std::move(interval).take_error();
    auto active = row.boolean(2);
    if (!active) return std::move(active).take_error();
    // Filled by position: the id and the interval are both integers, so swapping them would still
    // compile.
    return Settings{*id, *interval, *active};
}

Result<Settings> read_settings(Connection& connection) {
    auto statement = connection.cached(select_settings);
    if (!statement) return std::move(statement).take_error();
    auto step = (*statement)->step();
    if (!step) return std::move(step).take_error();
    // Each opening for writing puts row 1 back if it is missing, so this is met when the row was
    // deleted since, or in a read-only book without it.
    if (*step == Step::Done) {
        return fail("Query returned no rows");
    }
    return read_settings_row(**statement);
}

}  // namespace db
}  // namespace quillory
