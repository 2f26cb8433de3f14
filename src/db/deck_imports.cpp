#include "db/deck_imports.hpp"

#include <array>
#include <fstream>
#include <system_error>
#include <utility>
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
    // A batch runs the same prepared statement for word after word. SQLite takes new values only
    // after a reset, and binding every parameter again leaves none from the previous word.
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
    // A word's first grade has no memory before it, so each member asked for comes back empty
    // instead of as a zero that would look like a real value.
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

// A book that keeps a write-ahead log commits without waiting for the disk while this lives
// (SQLite's NORMAL: a commit may be lost to a power cut, the book is never damaged by one). A
// book with a rollback journal keeps waiting.
class Relaxed {
public:
    explicit Relaxed(Connection& connection) : connection_(connection) {
        auto mode = connection_.prepare("PRAGMA journal_mode");
        if (!mode) return;
        auto step = mode->step();
        if (!step || *step != Step::Row) return;
        auto name = mode->text(0);
        if (!name || *name != "wal") return;
        auto asked = connection_.prepare("PRAGMA synchronous");
        if (!asked) return;
        auto level = first_integer(*asked);
        if (!level || !*level) return;
        was_ = **level;
        changed_ = static_cast<bool>(connection_.execute_batch("PRAGMA synchronous = NORMAL"));
    }
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;
    ~Relaxed() {
        if (changed_) static_cast<void>(connection_.execute_batch(("PRAGMA synchronous = " + std::to_string(was_)).c_str()));
    }

private:
    Connection& connection_;
    std::int64_t was_ = 0;
    bool changed_ = false;
};

// The whole import at once when there is room for it, else in steps that each fit.
Result<void> take_back(Connection& connection, std::optional<DeckImportId> import) {
    give_back_room(connection);
    // A book that keeps a write-ahead log: its pages go into the book (the room just freed takes
    // what that adds) and the log is emptied, so that each step finds the log's room as well;
    // the log would otherwise keep the size the failed whole take-back gave it and fill up. A
    // book with a rollback journal has no log, and the call does nothing.
    const auto empty_log = [&] { static_cast<void>(connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)")); };
    // An import whose rows never reached the book (one that ended before its move, or whose move
    // was rolled back) leaves only its run to forget: a write of a page or two, which the log's
    // room (left by the move rolled back, or not yet used) takes without a copy of the log first.
    // (The query is reset before the log is emptied: a read under way would keep the log whole.)
    auto noted = [&]() -> Result<bool> {
        auto query = connection.cached(
            "SELECT EXISTS (SELECT 1 FROM deck_import_added_words WHERE ?1 IS NULL OR import_id = ?1)\n"
            "    OR EXISTS (SELECT 1 FROM deck_import_added_topics WHERE ?1 IS NULL OR import_id = ?1)");
        if (!query) return std::move(query).take_error();
        if (auto bound = bind_all(**query, import); !bound) return std::move(bound).take_error();
        auto any = first_integer(**query);
        if (!any) return std::move(any).take_error();
        return any->value_or(0) != 0;
    }();
    if (!noted) return std::move(noted).take_error();
    if (*noted) empty_log();
    // Nothing of the import is in the book: forgetting its run need not wait for the disk (the
    // log's rolled-back pages would go with it). Lost to a power cut, the run is forgotten again
    // at the next start.
    std::optional<Relaxed> relaxed;
    if (!*noted) relaxed.emplace(connection);
    auto whole = take_back_step(connection, import, every_word);
    relaxed.reset();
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
    // C++ division rounds toward zero, so negative seconds are shifted to round down. For -1, (-1
    // - 86399) / 86400 = -1 and `of_day` = -1 + 86400 = 86399, which is 1969-12-31 23:59:59; plain
    // division would give day 0 and a negative time.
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

Result<void> check_deck_import(Connection& connection, DeckImportId import) { return still_known(connection, import); }

namespace {

// Staged rows carry the staged words' own ids, 1 up in the order staged; the move gives each
// word the book's next id in that same order, and its memory, log and mark follow it.
constexpr const char* staged_schema = R"(PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
PRAGMA locking_mode = EXCLUSIVE;
CREATE TABLE topics (
    id INTEGER PRIMARY KEY,
    topic TEXT NOT NULL
);
CREATE TABLE words (
    id INTEGER PRIMARY KEY,
    word TEXT NOT NULL,
    meaning TEXT NOT NULL,
    topic TEXT NOT NULL
);
CREATE TABLE memories (
    word_id INTEGER PRIMARY KEY,
    stability REAL NOT NULL,
    difficulty REAL NOT NULL,
    last_graded_at TEXT NOT NULL,
    last_day INTEGER NOT NULL,
    due_day INTEGER NOT NULL,
    grades INTEGER NOT NULL,
    lapses INTEGER NOT NULL
);
CREATE TABLE grades (
    id INTEGER PRIMARY KEY,
    word_id INTEGER NOT NULL,
    grade INTEGER NOT NULL,
    graded_at TEXT NOT NULL,
    day INTEGER NOT NULL,
    elapsed_days INTEGER,
    stability_before REAL,
    difficulty_before REAL,
    last_graded_at_before TEXT,
    last_day_before INTEGER,
    due_day_before INTEGER,
    grades_before INTEGER,
    lapses_before INTEGER
);
CREATE TABLE known (
    word_id INTEGER PRIMARY KEY
);)";

constexpr const char* staged_schema_name = "deck_import_staged";

// The book's next word id, less one: what AUTOINCREMENT would count from.
constexpr const char* last_word_id =
    "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'words'), 0), coalesce((SELECT max(id) FROM words), 0))";

// ?1: the staged words' ids are moved by that much.
constexpr const char* move_rows[] = {
    "INSERT INTO main.words (id, word, meaning, topic)\n"
    "SELECT id + ?1, word, meaning, topic FROM deck_import_staged.words ORDER BY id",
    "INSERT INTO main.word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
    "SELECT word_id + ?1, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses\n"
    "FROM deck_import_staged.memories ORDER BY word_id",
    "INSERT INTO main.grade_log (word_id, grade, graded_at, day, elapsed_days, stability_before, difficulty_before,\n"
    "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before)\n"
    "SELECT word_id + ?1, grade, graded_at, day, elapsed_days, stability_before, difficulty_before,\n"
    "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before\n"
    "FROM deck_import_staged.grades ORDER BY id",
    "INSERT OR IGNORE INTO main.known_words (word_id) SELECT word_id + ?1 FROM deck_import_staged.known ORDER BY word_id",
};

// Steps of SQLite's work between two looks at the cancel during the move.
constexpr int steps_between_looks = 1000;

int interrupt_when_cancelled(void* cancel) { return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0; }

// The cancel looked at while the book's connection works, for as long as this lives.
class CancelWatch {
public:
    CancelWatch(Connection& connection, const std::atomic<bool>* cancel) : connection_(connection), watching_(cancel != nullptr) {
        if (watching_) {
            sqlite3_progress_handler(connection_.handle(), steps_between_looks, interrupt_when_cancelled,
                                     const_cast<std::atomic<bool>*>(cancel));
        }
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;
    ~CancelWatch() {
        if (watching_) sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr);
    }

private:
    Connection& connection_;
    bool watching_;
};

// A book that keeps a write-ahead log copies the log into itself after a commit once it holds
// enough pages; the move's log holds the whole deck. While this lives the commit does not copy
// it: the next write's commit does, after the import has answered, so that the part of the move
// no cancel can stop is only the log's way to the disk. A book with a rollback journal has no
// log, and the setting does nothing.
class CheckpointLater {
public:
    explicit CheckpointLater(Connection& connection) : connection_(connection) {
        auto asked = connection_.prepare("PRAGMA wal_autocheckpoint");
        if (!asked) return;
        auto pages = first_integer(*asked);
        if (!pages || !*pages) return;
        was_ = **pages;
        changed_ = static_cast<bool>(connection_.execute_batch("PRAGMA wal_autocheckpoint = 0"));
    }
    CheckpointLater(const CheckpointLater&) = delete;
    CheckpointLater& operator=(const CheckpointLater&) = delete;
    ~CheckpointLater() {
        if (changed_) static_cast<void>(connection_.execute_batch(("PRAGMA wal_autocheckpoint = " + std::to_string(was_)).c_str()));
    }

private:
    Connection& connection_;
    std::int64_t was_ = 0;
    bool changed_ = false;
};

// The staged file attached to the book's connection for as long as this lives.
class StagedAttached {
public:
    static Result<StagedAttached> attach(Connection& connection, const std::filesystem::path& file) {
        auto statement = connection.prepare(std::string("ATTACH DATABASE ?1 AS ") + staged_schema_name);
        if (!statement) return std::move(statement).take_error();
        if (auto bound = statement->bind(1, path_to_utf8(file)); !bound) return std::move(bound).take_error();
        if (auto done = run_to_end(*statement); !done) return std::move(done).take_error();
        return StagedAttached(connection);
    }
    StagedAttached(StagedAttached&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    StagedAttached& operator=(StagedAttached&&) = delete;
    StagedAttached(const StagedAttached&) = delete;
    StagedAttached& operator=(const StagedAttached&) = delete;
    ~StagedAttached() {
        if (connection_ != nullptr) {
            static_cast<void>(connection_->execute_batch((std::string("DETACH DATABASE ") + staged_schema_name).c_str()));
        }
    }

private:
    explicit StagedAttached(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

}  // namespace

StagedImport::StagedImport(Connection connection, std::filesystem::path file)
    : connection_(std::move(connection)), file_(std::move(file)) {}

StagedImport::StagedImport(StagedImport&& other) noexcept
    : connection_(std::move(other.connection_)),
      file_(std::exchange(other.file_, {})),
      words_(other.words_),
      topics_(std::move(other.topics_)) {
    other.connection_.reset();
}

StagedImport::~StagedImport() {
    connection_.reset();
    if (file_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

Result<StagedImport> StagedImport::create(const std::filesystem::path& file) {
    auto connection = Connection::open(path_to_utf8(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE |
                                                               SQLITE_OPEN_NOMUTEX);
    if (!connection) return std::move(connection).take_error();
    StagedImport staged(std::move(*connection), file);
    if (auto made = staged.connection_->execute_batch(staged_schema); !made) return std::move(made).take_error();
    return staged;
}

Result<void> StagedImport::add(const std::vector<ImportedWord>& words) {
    if (!connection_) return fail("The deck's rows were moved into the word book already");
    Connection& connection = *connection_;
    if (auto begun = connection.execute_batch("BEGIN"); !begun) return begun;
    auto added = add_rows(words);
    if (added) added = connection.execute_batch("COMMIT");
    if (!added) {
        static_cast<void>(connection.execute_batch("ROLLBACK"));
        if (no_room(Error{added.error()})) {
            const auto folder = file_.parent_path();
            return fail("The deck cannot be imported: " + full_disk_text(folder) + "; nothing was imported. " +
                        free_space_advice(folder));
        }
    }
    return added;
}

Result<void> StagedImport::add_rows(const std::vector<ImportedWord>& words) {
    Connection& connection = *connection_;
    auto insert_topic = connection.cached("INSERT INTO topics (topic) VALUES (?1)");
    auto insert_word = connection.cached("INSERT INTO words (id, word, meaning, topic) VALUES (?1, ?2, ?3, ?4)");
    auto insert_memory = connection.cached(
        "INSERT INTO memories (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    auto insert_grade = connection.cached(
        "INSERT INTO grades (word_id, grade, graded_at, day, elapsed_days, stability_before, difficulty_before,\n"
        "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    auto insert_known = connection.cached("INSERT INTO known (word_id) VALUES (?1)");
    for (auto* statement : {&insert_topic, &insert_word, &insert_memory, &insert_grade, &insert_known}) {
        if (!*statement) return std::move(*statement).take_error();
    }

    for (const ImportedWord& imported : words) {
        const NewWord& word = imported.word;
        if (!topics_.contains(word.topic)) {
            if (auto done = run(*insert_topic, word.topic); !done) return done;
            topics_.insert(word.topic);
        }
        const std::int64_t id = words_ + 1;
        if (auto done = run(*insert_word, id, word.word, word.meaning, word.topic); !done) return done;
        words_ = id;
        if (const auto& memory = imported.memory) {
            if (auto done = run(*insert_memory, id, memory->stability, memory->difficulty, utc_timestamp(memory->last_at),
                                memory->last_day, memory->due_day, memory->grades, memory->lapses);
                !done) {
                return done;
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
                return done;
            }
        }
        if (imported.known) {
            if (auto done = run(*insert_known, id); !done) return done;
        }
    }
    return {};
}

namespace {

Result<std::int64_t> move_staged(Connection& connection, DeckImportId import) {
    if (auto known = still_known(connection, import); !known) return std::move(known).take_error();
    auto last = connection.prepare(last_word_id);
    if (!last) return std::move(last).take_error();
    auto offset = first_integer(*last);
    if (!offset) return std::move(offset).take_error();
    const std::int64_t moved_by = offset->value_or(0);

    // Topics in the order the deck first named them, as each batch made them before.
    auto topics = connection.prepare(
        "INSERT OR IGNORE INTO main.topics (topic, is_active) SELECT topic, 0 FROM deck_import_staged.topics ORDER BY id");
    if (!topics) return std::move(topics).take_error();
    if (auto done = run_to_end(*topics); !done) return std::move(done).take_error();
    const std::int64_t created = connection.changes();
    for (const char* sql : move_rows) {
        auto statement = connection.prepare(sql);
        if (!statement) return std::move(statement).take_error();
        if (auto bound = statement->bind(1, moved_by); !bound) return std::move(bound).take_error();
        if (auto done = run_to_end(*statement); !done) return std::move(done).take_error();
    }
    for (const char* sql : {"DELETE FROM deck_import_added_words WHERE import_id = ?1",
                            "DELETE FROM deck_import_added_topics WHERE import_id = ?1", "DELETE FROM deck_import_runs WHERE id = ?1"}) {
        if (auto done = run(connection, sql, import); !done) return std::move(done).take_error();
    }
    return created;
}

}  // namespace

Result<std::int64_t> finish_deck_import(Connection& connection, DeckImportId import, StagedImport& staged,
                                        const std::atomic<bool>* cancel) {
    // The staged file's own connection holds it exclusively: closed first, the book's reads it.
    if (!staged.connection_) return fail("The deck's rows were moved into the word book already");
    staged.connection_.reset();
    Result<std::int64_t> created = [&]() -> Result<std::int64_t> {
        auto attached = StagedAttached::attach(connection, staged.file_);
        if (!attached) return std::move(attached).take_error();
        const CheckpointLater later(connection);
        auto transaction = Transaction::begin(connection);
        if (!transaction) return std::move(transaction).take_error();
        // An interrupt rolls the whole move back at once (SQLite ends the transaction itself).
        const CancelWatch watch(connection, cancel);
        auto moved = move_staged(connection, import);
        if (!moved) return moved;
        if (auto committed = transaction->commit(); !committed) return std::move(committed).take_error();
        return moved;
    }();
    if (created) {
        give_back_room(connection);
    } else if (no_room(Error{created.error()})) {
        return fail(no_room_text(connection));
    }
    return created;
}

Result<void> undo_deck_import(Connection& connection, DeckImportId import) {
    return take_back(connection, import);
}

}  // namespace quillory::db
