#include "db/deck_imports.hpp"

#include <array>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "core/utf8.hpp"
#include "db/file_errors.hpp"
#include "db/schema_version.hpp"
#include "learning/memory_model.hpp"

namespace quillory::db {
namespace {

constexpr const char* import_schema = R"(CREATE TABLE IF NOT EXISTS deck_import_runs (
    id INTEGER PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS deck_import_added_words (
    word_id INTEGER PRIMARY KEY,
    import_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS deck_import_added_topics (
    topic TEXT PRIMARY KEY,
    import_id INTEGER NOT NULL
);)";

// Files from before imports had ids noted their rows in two tables without one: whatever is
// there belongs to an import cut short, and goes under an id of its own with the others.
constexpr const char* move_unnamed_rows = R"(INSERT OR IGNORE INTO deck_import_runs (id) VALUES (0);
INSERT OR IGNORE INTO deck_import_added_words (word_id, import_id) SELECT word_id, 0 FROM deck_import_words;
INSERT OR IGNORE INTO deck_import_added_topics (topic, import_id) SELECT topic, 0 FROM deck_import_topics;
DROP TABLE deck_import_words;
DROP TABLE deck_import_topics;)";

// The words of one import (?1), or of every import when ?1 is NULL; the last ?2 of them by id.
constexpr const char* some_added_words =
    "SELECT word_id FROM deck_import_added_words WHERE ?1 IS NULL OR import_id = ?1 ORDER BY word_id DESC LIMIT ?2";

// The words' triggers take their memories, logs and known marks with them.
const std::string remove_words = std::string("DELETE FROM words WHERE id IN (") + some_added_words + ")";
const std::string forget_words = std::string("DELETE FROM deck_import_added_words WHERE word_id IN (") + some_added_words + ")";
constexpr const char* remove_topics =
    "DELETE FROM topics WHERE topic IN (SELECT topic FROM deck_import_added_topics WHERE ?1 IS NULL OR import_id = ?1)\n"
    "    AND NOT EXISTS (SELECT 1 FROM words w WHERE w.topic = topics.topic)";
constexpr const char* forget_topics = "DELETE FROM deck_import_added_topics WHERE ?1 IS NULL OR import_id = ?1";
constexpr const char* forget_runs = "DELETE FROM deck_import_runs WHERE ?1 IS NULL OR id = ?1";

// As many words as a small step takes back first; halved while even that finds no room.
constexpr std::int64_t first_step_words = 256;
// All of them at once.
constexpr std::int64_t every_word = -1;

template <class... Values>
Result<void> run(StatementLease& statement, const Values&... values) {
    statement->reset();
    if (auto bound = bind_all(*statement, values...); !bound) return bound;
    return run_to_end(*statement);
}

template <class... Values>
Result<void> run(Connection& connection, const std::string& sql, const Values&... values) {
    auto statement = connection.cached(sql);
    if (!statement) return std::move(statement).take_error();
    return run(*statement, values...);
}

template <class T, class F>
std::optional<T> field_of(const std::optional<ImportedMemory>& before, F member) {
    if (!before) return std::nullopt;
    return std::optional<T>(member(*before));
}

std::filesystem::path book_folder(const Connection& connection) {
    return path_from_utf8(connection.file_name()).parent_path();
}

std::filesystem::path room_file(const Connection& connection) { return book_folder(connection) / take_back_room_file; }

void give_back_room(const Connection& connection) {
    std::error_code ignored;
    std::filesystem::remove(room_file(connection), ignored);
}

std::string no_room_text(const Connection& connection) {
    const auto folder = book_folder(connection);
    return "The deck cannot be imported: " + full_disk_text(folder) + "; nothing was imported. " +
           free_space_advice(folder);
}

// Bytes that no file system can store in less than their size (a run of zeros may be kept
// sparse or compressed, which keeps no room at all).
Result<void> keep_room(const Connection& connection) {
    const auto path = room_file(connection);
    std::error_code error;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::array<char, 65536> block{};
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (std::uintmax_t written = 0; out && written < take_back_room_bytes; written += block.size()) {
            for (char& c : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                c = static_cast<char>(state);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        if (out) return {};
    }
    // An ofstream says only that it failed; the room left says whether the disk was full.
    std::filesystem::remove(path, error);
    const auto space = std::filesystem::space(path.parent_path(), error);
    if (!error && space.available < take_back_room_bytes) return fail(no_room_text(connection));
    return fail("The deck cannot be imported: the file " + path_to_utf8(path) + " cannot be written");
}

// Whether the store still knows the import: a book put in its place by a restore does not.
Result<void> still_known(Connection& connection, DeckImportId import) {
    auto query = connection.cached("SELECT 1 FROM deck_import_runs WHERE id = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, import); !bound) return bound;
    auto found = first_integer(**query);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail(book_replaced_text);
    return {};
}

// Up to `words` of the import's words (every_word for all), and with the last of them its
// topics and its run. True when nothing of it is left.
Result<bool> take_back_step(Connection& connection, std::optional<DeckImportId> import, std::int64_t words) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    if (auto done = run(connection, remove_words, import, words); !done) return std::move(done).take_error();
    if (auto done = run(connection, forget_words, import, words); !done) return std::move(done).take_error();
    auto left = connection.cached("SELECT EXISTS (SELECT 1 FROM deck_import_added_words WHERE ?1 IS NULL OR import_id = ?1)");
    if (!left) return std::move(left).take_error();
    if (auto bound = bind_all(**left, import); !bound) return std::move(bound).take_error();
    auto any = first_integer(**left);
    if (!any) return std::move(any).take_error();
    const bool done = any->value_or(0) == 0;
    if (done) {
        for (const char* sql : {remove_topics, forget_topics, forget_runs}) {
            if (auto gone = run(connection, sql, import); !gone) return std::move(gone).take_error();
        }
    }
    if (auto committed = transaction->commit(); !committed) return std::move(committed).take_error();
    return done;
}

// The whole import at once when there is room for it, else in steps that each fit.
Result<void> take_back(Connection& connection, std::optional<DeckImportId> import) {
    give_back_room(connection);
    // A book that keeps a write-ahead log: its pages go into the book (the room just freed takes
    // what that adds) and the log is emptied, so that each step finds the log's room as well;
    // the log would otherwise keep the size the failed whole take-back gave it and fill up. A
    // book with a rollback journal has no log, and the call does nothing.
    const auto empty_log = [&] { static_cast<void>(connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)")); };
    empty_log();
    auto whole = take_back_step(connection, import, every_word);
    if (whole) return {};
    if (!no_room(Error{whole.error()})) return std::move(whole).take_error();
    std::int64_t step = first_step_words;
    for (;;) {
        empty_log();
        auto done = take_back_step(connection, import, step);
        if (done && *done) return {};
        if (done) continue;
        if (!no_room(Error{done.error()}) || step == 1) return std::move(done).take_error();
        step /= 2;
    }
}

Result<bool> any_row(Connection& connection, const char* sql) {
    auto query = connection.cached(sql);
    if (!query) return std::move(query).take_error();
    auto any = first_integer(**query);
    if (!any) return std::move(any).take_error();
    return any->value_or(0) != 0;
}

}  // namespace

std::string utc_timestamp(std::int64_t seconds) {
    const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t of_day = seconds - day * 86400;
    std::string text = learning::civil_text(day).data();
    const auto two = [&](std::int64_t value) {
        text.push_back(static_cast<char>('0' + value / 10));
        text.push_back(static_cast<char>('0' + value % 10));
    };
    text.push_back(' ');
    two(of_day / 3600);
    text.push_back(':');
    two(of_day / 60 % 60);
    text.push_back(':');
    two(of_day % 60);
    return text;
}

Result<void> create_deck_import_tables(Connection& connection) {
    if (auto made = connection.execute_batch(import_schema); !made) return made;
    auto unnamed = table_exists(connection, "deck_import_words");
    if (!unnamed) return std::move(unnamed).take_error();
    if (*unnamed) {
        auto transaction = Transaction::begin(connection);
        if (!transaction) return std::move(transaction).take_error();
        if (auto moved = connection.execute_batch(move_unnamed_rows); !moved) return moved;
        if (auto done = transaction->commit(); !done) return done;
    }
    // Only a crash mid-import leaves anything here; otherwise the open writes nothing.
    auto pending = any_row(connection, "SELECT EXISTS (SELECT 1 FROM deck_import_runs)");
    if (!pending) return std::move(pending).take_error();
    if (*pending) static_cast<void>(take_back(connection, std::nullopt));
    give_back_room(connection);
    return {};
}

Result<DeckImportId> begin_deck_import(Connection& connection) {
    if (auto pending = any_row(connection, "SELECT EXISTS (SELECT 1 FROM deck_import_runs)"); !pending) {
        return std::move(pending).take_error();
    } else if (*pending) {
        if (auto undone = take_back(connection, std::nullopt); !undone) return std::move(undone).take_error();
    }
    if (auto kept = keep_room(connection); !kept) return std::move(kept).take_error();
    if (auto begun = connection.execute_batch("INSERT INTO deck_import_runs (id) VALUES (random() & 9223372036854775807)");
        !begun) {
        give_back_room(connection);
        if (no_room(Error{begun.error()})) return fail(no_room_text(connection));
        return std::move(begun).take_error();
    }
    return DeckImportId{sqlite3_last_insert_rowid(connection.handle())};
}

Result<bool> deck_import_under_way(Connection& connection) {
    // A book opened read-only was never brought to the tables.
    auto exists = table_exists(connection, "deck_import_runs");
    if (!exists || !*exists) return exists;
    return any_row(connection, "SELECT EXISTS (SELECT 1 FROM deck_import_runs)");
}

namespace {

Result<std::int64_t> add_rows(Connection& connection, DeckImportId import, const std::vector<ImportedWord>& words) {
    if (auto known = still_known(connection, import); !known) return std::move(known).take_error();
    auto insert_topic = connection.cached("INSERT OR IGNORE INTO topics (topic, is_active) VALUES (?1, 0)");
    auto note_topic = connection.cached("INSERT OR IGNORE INTO deck_import_added_topics (topic, import_id) VALUES (?1, ?2)");
    auto insert_word = connection.cached("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
    auto note_word = connection.cached("INSERT INTO deck_import_added_words (word_id, import_id) VALUES (?1, ?2)");
    auto insert_memory = connection.cached(
        "INSERT INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    auto insert_grade = connection.cached(
        "INSERT INTO grade_log (word_id, grade, graded_at, day, elapsed_days, stability_before, difficulty_before,\n"
        "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    auto insert_known = connection.cached("INSERT OR IGNORE INTO known_words (word_id) VALUES (?1)");
    for (auto* statement : {&insert_topic, &note_topic, &insert_word, &note_word, &insert_memory, &insert_grade, &insert_known}) {
        if (!*statement) return std::move(*statement).take_error();
    }

    std::int64_t created = 0;
    std::unordered_set<std::string> topics;
    for (const ImportedWord& imported : words) {
        const NewWord& word = imported.word;
        if (topics.insert(word.topic).second) {
            if (auto done = run(*insert_topic, word.topic); !done) return std::move(done).take_error();
            if (connection.changes() == 1) {
                ++created;
                if (auto done = run(*note_topic, word.topic, import); !done) return std::move(done).take_error();
            }
        }
        if (auto done = run(*insert_word, word.word, word.meaning, word.topic); !done) return std::move(done).take_error();
        const std::int64_t id = sqlite3_last_insert_rowid(connection.handle());
        if (auto done = run(*note_word, id, import); !done) return std::move(done).take_error();
        if (const auto& memory = imported.memory) {
            if (auto done = run(*insert_memory, id, memory->stability, memory->difficulty, utc_timestamp(memory->last_at),
                                memory->last_day, memory->due_day, memory->grades, memory->lapses);
                !done) {
                return std::move(done).take_error();
            }
        }
        for (const ImportedGrade& grade : imported.grades) {
            const auto& before = grade.before;
            const std::optional<std::string> before_at =
                before ? std::optional<std::string>(utc_timestamp(before->last_at)) : std::nullopt;
            if (auto done = run(*insert_grade, id, grade.grade, utc_timestamp(grade.at), grade.day, grade.elapsed_days,
                                field_of<double>(before, [](const auto& b) { return b.stability; }),
                                field_of<double>(before, [](const auto& b) { return b.difficulty; }), before_at,
                                field_of<std::int64_t>(before, [](const auto& b) { return b.last_day; }),
                                field_of<std::int64_t>(before, [](const auto& b) { return b.due_day; }),
                                field_of<std::int64_t>(before, [](const auto& b) { return b.grades; }),
                                field_of<std::int64_t>(before, [](const auto& b) { return b.lapses; }));
                !done) {
                return std::move(done).take_error();
            }
        }
        if (imported.known) {
            if (auto done = run(*insert_known, id); !done) return std::move(done).take_error();
        }
    }
    return created;
}

}  // namespace

Result<std::int64_t> add_deck_batch(Connection& connection, DeckImportId import, const std::vector<ImportedWord>& words) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto created = add_rows(connection, import, words);
    if (created) {
        if (auto done = transaction->commit(); !done) created = std::move(done).take_error();
    }
    if (!created && no_room(Error{created.error()})) return fail(no_room_text(connection));
    return created;
}

Result<void> finish_deck_import(Connection& connection, DeckImportId import) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    if (auto known = still_known(connection, import); !known) return known;
    for (const char* sql : {"DELETE FROM deck_import_added_words WHERE import_id = ?1",
                            "DELETE FROM deck_import_added_topics WHERE import_id = ?1", "DELETE FROM deck_import_runs WHERE id = ?1"}) {
        if (auto done = run(connection, sql, import); !done) return done;
    }
    auto done = transaction->commit();
    if (done) give_back_room(connection);
    return done;
}

Result<void> undo_deck_import(Connection& connection, DeckImportId import) {
    return take_back(connection, import);
}

}  // namespace quillory::db
