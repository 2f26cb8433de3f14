#include "db/reviews.hpp"

#include <limits>
#include <random>
#include <string>

#include "db/memory_weights.hpp"
#include "db/schema_version.hpp"

namespace quillory::db {
namespace {

// The log's ids are never given out twice (AUTOINCREMENT): a confirmation names the grade it
// may take back by its id, which must not come to mean another grade once its own is gone.
// Files from before this shape are rebuilt to it once (see migrate_grade_log).
constexpr const char* grade_log_table = R"(CREATE TABLE IF NOT EXISTS grade_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word_id INTEGER NOT NULL,
    grade INTEGER NOT NULL,
    graded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    day INTEGER NOT NULL,
    elapsed_days INTEGER,
    stability_before REAL,
    difficulty_before REAL,
    last_graded_at_before DATETIME,
    last_day_before INTEGER,
    due_day_before INTEGER,
    grades_before INTEGER,
    lapses_before INTEGER
))";

constexpr const char* grade_log_columns =
    "id, word_id, grade, graded_at, day, elapsed_days, stability_before, difficulty_before, last_graded_at_before,\n"
    "    last_day_before, due_day_before, grades_before, lapses_before";

constexpr const char* memory_schema = R"(CREATE TABLE IF NOT EXISTS word_memory (
    word_id INTEGER PRIMARY KEY,
    stability REAL NOT NULL,
    difficulty REAL NOT NULL,
    last_graded_at DATETIME NOT NULL,
    last_day INTEGER NOT NULL,
    due_day INTEGER NOT NULL,
    grades INTEGER NOT NULL,
    lapses INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS word_memory_by_due ON word_memory (due_day, last_day, stability))";

// Memory and log are forgotten with their word however it goes: one by one, with its topic, or
// by another tool. The log keeps the memory before each grade so that undo restores it exactly.
constexpr const char* review_schema = R"(CREATE INDEX IF NOT EXISTS grade_log_by_word ON grade_log (word_id);
CREATE INDEX IF NOT EXISTS grade_log_by_day ON grade_log (day);
CREATE TRIGGER IF NOT EXISTS forget_word_memory AFTER DELETE ON words
BEGIN
    DELETE FROM word_memory WHERE word_id = old.id;
    DELETE FROM grade_log WHERE word_id = old.id;
END;
CREATE TABLE IF NOT EXISTS review_preferences (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    spaced INTEGER NOT NULL DEFAULT 0,
    retention REAL NOT NULL DEFAULT 0.9,
    quiz INTEGER NOT NULL DEFAULT 0
);
INSERT OR IGNORE INTO review_preferences (id) VALUES (1);)";

// The schema version from which the log's ids are never given out twice.
constexpr std::int64_t grade_log_ids_kept = 1;
static_assert(grade_log_ids_kept <= current_schema_version);

constexpr double default_retention = 0.9;
constexpr std::int64_t forecast_days = 14;

constexpr const char* memory_columns = "word_id, stability, difficulty, last_day, due_day, grades, lapses";

Result<void> read_memory(const Statement& row, WordMemory& into) {
    for (const auto& [column, target] : {std::pair{0, &into.word_id}, std::pair{3, &into.last_day},
                                         std::pair{4, &into.due_day}, std::pair{5, &into.grades},
                                         std::pair{6, &into.lapses}}) {
        auto value = row.integer(column);
        if (!value) return std::move(value).take_error();
        *target = *value;
    }
    for (const auto& [column, target] : {std::pair{1, &into.stability}, std::pair{2, &into.difficulty}}) {
        auto value = row.real(column);
        if (!value) return std::move(value).take_error();
        *target = *value;
    }
    return {};
}

Result<std::vector<WordMemory>> memories(Statement& query) {
    std::vector<WordMemory> found;
    auto listed = each_row(query, [&](const Statement& row) -> Result<void> {
        WordMemory memory;
        if (auto read = read_memory(row, memory); !read) return read;
        found.push_back(memory);
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return found;
}

Result<double> stored_retention(Connection& connection) {
    auto query = connection.cached("SELECT retention FROM review_preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return default_retention;
    return (*query)->real(0);
}

// A word that may come as a reminder: of an active topic and not known.
constexpr const char* eligible_word =
    "SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at\n"
    "FROM words w\n"
    "JOIN topics t ON w.topic = t.topic\n"
    "WHERE w.id = ?1\n"
    "AND t.is_active = 1\n"
    "AND NOT EXISTS (SELECT 1 FROM known_words k WHERE k.word_id = w.id)";

// Graded words due by ?2, the least likely recalled on day ?1 first. Retrievability falls as
// elapsed time grows against stability, so ordering by that ratio needs no power; the index
// holds both, so the order is worked out without reading a single row of the word book, and
// the words are then checked one by one (the first usually passes).
constexpr const char* least_recalled =
    "SELECT word_id FROM word_memory\n"
    "WHERE due_day <= ?2\n"
    "ORDER BY (?1 - last_day) / stability DESC, word_id\n"
    "LIMIT ?3";

// At most `limit` candidates (negative: all of them).
Result<std::optional<Word>> first_eligible_of(Connection& connection, std::int64_t today, std::int64_t due_by,
                                              std::int64_t limit) {
    auto candidates = connection.cached(least_recalled);
    if (!candidates) return std::move(candidates).take_error();
    if (auto bound = bind_all(**candidates, today, due_by, limit); !bound) return std::move(bound).take_error();
    auto check = connection.cached(eligible_word);
    if (!check) return std::move(check).take_error();
    // Stepped by hand: the walk ends at the first word that may come.
    for (;;) {
        auto next = (*candidates)->step();
        if (!next) return std::move(next).take_error();
        if (*next == Step::Done) return std::optional<Word>();
        auto id = (*candidates)->integer(0);
        if (!id) return std::move(id).take_error();
        (*check)->reset();
        if (auto bound = (*check)->bind(1, *id); !bound) return std::move(bound).take_error();
        auto step = (*check)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) continue;
        auto word = read_word(**check);
        if (!word) return std::move(word).take_error();
        return std::optional<Word>(std::move(*word));
    }
}

// The first few candidates are kept in a small heap rather than all sorted; only when none of
// them may come (their topics off, or known) is the whole order worked out.
Result<std::optional<Word>> first_eligible(Connection& connection, std::int64_t today, std::int64_t due_by) {
    constexpr std::int64_t first_few = 32;
    auto few = first_eligible_of(connection, today, due_by, first_few);
    if (!few || *few) return few;
    return first_eligible_of(connection, today, due_by, -1);
}

// A word never graded, from a random place in the book on: reading from a random id rather than
// shuffling the whole book keeps the draw quick at any size, at the price of favouring a little
// the words that follow long runs of words that cannot come.
Result<std::optional<Word>> random_new_word(Connection& connection) {
    // Once every word is graded or known (where a learner's book settles), no walk is needed to
    // learn that none is new; the counts are read from the tables' own trees.
    auto any_new = connection.cached(
        "SELECT (SELECT count(*) FROM words) > (SELECT count(*) FROM word_memory) +\n"
        "    (SELECT count(*) FROM known_words k WHERE NOT EXISTS (SELECT 1 FROM word_memory m WHERE m.word_id = k.word_id))");
    if (!any_new) return std::move(any_new).take_error();
    auto some = first_integer(**any_new);
    if (!some) return std::move(some).take_error();
    if (some->value_or(0) == 0) return std::optional<Word>();
    auto range = connection.cached("SELECT min(id), max(id) FROM words");
    if (!range) return std::move(range).take_error();
    auto step = (*range)->step();
    if (!step) return std::move(step).take_error();
    auto low = (*range)->integer(0);
    auto high = (*range)->integer(1);
    if (!low || !high) return std::optional<Word>();  // no words: both are NULL
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::int64_t start = std::uniform_int_distribution<std::int64_t>(*low, *high)(generator);
    auto query = connection.cached(
        "SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at\n"
        "FROM words w\n"
        "JOIN topics t ON w.topic = t.topic\n"
        "WHERE w.id >= ?1\n"
        "AND t.is_active = 1\n"
        "AND NOT EXISTS (SELECT 1 FROM known_words k WHERE k.word_id = w.id)\n"
        "AND NOT EXISTS (SELECT 1 FROM word_memory m WHERE m.word_id = w.id)\n"
        "ORDER BY w.id\n"
        "LIMIT 1");
    if (!query) return std::move(query).take_error();
    // From the random place to the end, then from the start.
    for (const std::int64_t from : {start, *low}) {
        (*query)->reset();
        if (auto bound = (*query)->bind(1, from); !bound) return std::move(bound).take_error();
        auto found = (*query)->step();
        if (!found) return std::move(found).take_error();
        if (*found == Step::Row) {
            auto word = read_word(**query);
            if (!word) return std::move(word).take_error();
            return std::optional<Word>(std::move(*word));
        }
    }
    return std::optional<Word>();
}

// Rows of (key, count), as a GROUP BY answers them.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> counted_rows(Statement& query) {
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    auto listed = each_row(query, [&](const Statement& row) -> Result<void> {
        auto key = row.integer(0);
        if (!key) return std::move(key).take_error();
        auto count = row.integer(1);
        if (!count) return std::move(count).take_error();
        rows.emplace_back(*key, *count);
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return rows;
}

Result<std::int64_t> count_of(Connection& connection, const char* sql, std::int64_t today) {
    auto query = connection.cached(sql);
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, today); !bound) return std::move(bound).take_error();
    auto count = first_integer(**query);
    if (!count) return std::move(count).take_error();
    return count->value_or(0);
}

// A log whose ids SQLite may give out again becomes one that never does, every grade kept with
// its id, inside the caller's transaction. The trigger that names the log goes first, as a
// table cannot be renamed while a trigger names it; the schema batch then makes the log's
// indexes and the trigger again.
Result<void> migrate_grade_log(Connection& connection) {
    for (const std::string& step : {std::string("DROP TRIGGER IF EXISTS forget_word_memory"),
                                    std::string("ALTER TABLE grade_log RENAME TO grade_log_reusing_ids"),
                                    std::string(grade_log_table),
                                    std::string("INSERT INTO grade_log (") + grade_log_columns + ")\nSELECT " +
                                        grade_log_columns + "\nFROM grade_log_reusing_ids ORDER BY id",
                                    std::string("DROP TABLE grade_log_reusing_ids")}) {
        if (auto done = connection.execute_batch(step.c_str()); !done) return done;
    }
    return {};
}

}  // namespace

Result<bool> review_tables_rewritten(Connection& connection) {
    auto version = schema_version(connection);
    if (!version) return std::move(version).take_error();
    if (*version >= current_schema_version) return false;
    return table_exists(connection, "grade_log");
}

Result<void> create_review_tables(Connection& connection) {
    auto version = schema_version(connection);
    if (!version) return std::move(version).take_error();
    // Checked before any write, so a file already in shape opens as it always did.
    // In this order, so a new file's tables stand as they always did.
    const auto make_tables = [&connection]() -> Result<void> {
        for (const char* batch : {memory_schema, grade_log_table, review_schema}) {
            if (auto made = connection.execute_batch(batch); !made) return made;
        }
        return {};
    };
    if (*version >= grade_log_ids_kept) return make_tables();
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    // Another copy of the program may have migrated the file while this one waited for it.
    version = schema_version(connection);
    if (!version) return std::move(version).take_error();
    if (*version < grade_log_ids_kept) {
        auto old_log = table_exists(connection, "grade_log");
        if (!old_log) return std::move(old_log).take_error();
        if (*old_log) {
            if (auto rebuilt = migrate_grade_log(connection); !rebuilt) return rebuilt;
        }
    }
    if (auto made = make_tables(); !made) return made;
    if (*version < grade_log_ids_kept) {
        if (auto stored = set_schema_version(connection, grade_log_ids_kept); !stored) return stored;
    }
    return transaction->commit();
}

Result<Graded> grade_word(Connection& connection, std::int64_t word_id, learning::Grade grade, std::int64_t today) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto exists = connection.cached("SELECT 1 FROM words WHERE id = ?1");
    if (!exists) return std::move(exists).take_error();
    if (auto bound = (*exists)->bind(1, word_id); !bound) return std::move(bound).take_error();
    auto found = first_integer(**exists);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail("There is no word with id " + std::to_string(word_id));

    auto before = word_memory(connection, word_id);
    if (!before) return std::move(before).take_error();
    auto retention = stored_retention(connection);
    if (!retention) return std::move(retention).take_error();

    std::optional<learning::WordState> was;
    if (*before) was = **before;
    auto model = stored_weights(connection);
    if (!model) return std::move(model).take_error();
    const auto [state, elapsed] = learning::grade_step(was, grade, today, *retention, model->weights);
    const WordMemory after{state, word_id};

    // The memory before, copied into the log by the statement itself.
    auto log = connection.cached(
        "INSERT INTO grade_log (word_id, grade, day, elapsed_days, stability_before, difficulty_before,\n"
        "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before)\n"
        "SELECT ?1, ?2, ?3, ?4, m.stability, m.difficulty, m.last_graded_at, m.last_day, m.due_day, m.grades, m.lapses\n"
        "FROM (SELECT 1) LEFT JOIN word_memory m ON m.word_id = ?1");
    if (!log) return std::move(log).take_error();
    if (auto bound = bind_all(**log, word_id, static_cast<std::int64_t>(grade), today, elapsed); !bound) {
        return std::move(bound).take_error();
    }
    if (auto done = run_to_end(**log); !done) return std::move(done).take_error();
    const std::int64_t log_id = sqlite3_last_insert_rowid(connection.handle());

    auto store = connection.cached(
        "INSERT OR REPLACE INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
        "VALUES (?1, ?2, ?3, CURRENT_TIMESTAMP, ?4, ?5, ?6, ?7)");
    if (!store) return std::move(store).take_error();
    if (auto bound = bind_all(**store, word_id, after.stability, after.difficulty, after.last_day, after.due_day,
                              after.grades, after.lapses);
        !bound) {
        return std::move(bound).take_error();
    }
    if (auto done = run_to_end(**store); !done) return std::move(done).take_error();
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return Graded{after, log_id};
}

Result<std::optional<std::int64_t>> undo_grade(Connection& connection, std::optional<GradeRef> named) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto latest = connection.cached(
        named ? "SELECT id, word_id, stability_before IS NULL FROM grade_log WHERE word_id = ?1 ORDER BY id DESC LIMIT 1"
              : "SELECT id, word_id, stability_before IS NULL FROM grade_log ORDER BY id DESC LIMIT 1");
    if (!latest) return std::move(latest).take_error();
    if (named) {
        if (auto bound = (*latest)->bind(1, named->word_id); !bound) return std::move(bound).take_error();
    }
    auto step = (*latest)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) {
        if (named) return fail(grade_already_taken_back);
        return std::optional<std::int64_t>();
    }
    auto id = (*latest)->integer(0);
    auto word_id = (*latest)->integer(1);
    auto was_new = (*latest)->boolean(2);
    if (!id) return std::move(id).take_error();
    if (!word_id) return std::move(word_id).take_error();
    if (!was_new) return std::move(was_new).take_error();
    if (named && named->log_id != *id) return fail(grade_already_taken_back);

    auto restore = connection.cached(
        *was_new ? "DELETE FROM word_memory WHERE word_id = ?1"
                 : "INSERT OR REPLACE INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
                   "SELECT word_id, stability_before, difficulty_before, last_graded_at_before, last_day_before,\n"
                   "    due_day_before, grades_before, lapses_before\n"
                   "FROM grade_log WHERE id = ?1");
    if (!restore) return std::move(restore).take_error();
    if (auto bound = (*restore)->bind(1, *was_new ? *word_id : *id); !bound) return std::move(bound).take_error();
    if (auto done = run_to_end(**restore); !done) return std::move(done).take_error();
    auto remove = connection.cached("DELETE FROM grade_log WHERE id = ?1");
    if (!remove) return std::move(remove).take_error();
    if (auto bound = (*remove)->bind(1, *id); !bound) return std::move(bound).take_error();
    if (auto done = run_to_end(**remove); !done) return std::move(done).take_error();
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return std::optional<std::int64_t>(*word_id);
}

Result<std::optional<WordMemory>> word_memory(Connection& connection, std::int64_t word_id) {
    auto query = connection.cached(std::string("SELECT ") + memory_columns + " FROM word_memory WHERE word_id = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, word_id); !bound) return std::move(bound).take_error();
    auto found = memories(**query);
    if (!found) return std::move(found).take_error();
    if (found->empty()) return std::optional<WordMemory>();
    return std::optional<WordMemory>(found->front());
}

Result<std::vector<WordMemory>> topic_memories(Connection& connection, std::int64_t topic_id) {
    auto query = connection.cached(
        "SELECT m.word_id, m.stability, m.difficulty, m.last_day, m.due_day, m.grades, m.lapses\n"
        "FROM word_memory m JOIN words w ON w.id = m.word_id\n"
        "WHERE w.topic = (SELECT topic FROM topics WHERE id = ?1)\n"
        "ORDER BY m.word_id");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic_id); !bound) return std::move(bound).take_error();
    return memories(**query);
}

Result<std::optional<Word>> draw_review_word(Connection& connection, std::int64_t today) {
    auto due = first_eligible(connection, today, today);
    if (!due || *due) return due;
    auto fresh = random_new_word(connection);
    if (!fresh || *fresh) return fresh;
    return first_eligible(connection, today, std::numeric_limits<std::int64_t>::max());
}

Result<ReviewProgress> read_review_progress(Connection& connection, std::int64_t today) {
    ReviewProgress progress;
    auto graded_today = count_of(connection, "SELECT count(*) FROM grade_log WHERE day = ?1", today);
    if (!graded_today) return std::move(graded_today).take_error();
    progress.graded_today = *graded_today;

    auto model = stored_weights(connection);
    if (!model) return std::move(model).take_error();
    // Retrievability is a power of time, which SQLite cannot be relied on to compute.
    auto all = connection.cached("SELECT last_day, stability FROM word_memory");
    if (!all) return std::move(all).take_error();
    double total = 0;
    std::int64_t graded = 0;
    auto listed = each_row(**all, [&](const Statement& row) -> Result<void> {
        auto last_day = row.integer(0);
        if (!last_day) return std::move(last_day).take_error();
        auto stability = row.real(1);
        if (!stability) return std::move(stability).take_error();
        total += learning::retrievability(static_cast<double>(std::max<std::int64_t>(today - *last_day, 0)), *stability,
                                          model->weights);
        ++graded;
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    if (graded > 0) progress.recall = total / static_cast<double>(graded);

    // The words the reminders will bring: graded, unknown, of active topics. Today's count holds
    // every overdue word too.
    auto falling_due = connection.cached(
        "SELECT max(m.due_day, ?1), count(*)\n"
        "FROM word_memory m\n"
        "JOIN words w ON w.id = m.word_id\n"
        "JOIN topics t ON t.topic = w.topic\n"
        "WHERE t.is_active = 1\n"
        "AND w.id NOT IN (SELECT word_id FROM known_words)\n"
        "AND m.due_day < ?1 + ?2\n"
        "GROUP BY 1");
    if (!falling_due) return std::move(falling_due).take_error();
    if (auto bound = bind_all(**falling_due, today, forecast_days); !bound) return std::move(bound).take_error();
    for (std::int64_t day = 0; day < forecast_days; ++day) progress.forecast.emplace_back(today + day, 0);
    auto counts = counted_rows(**falling_due);
    if (!counts) return std::move(counts).take_error();
    for (const auto& [day, count] : *counts) {
        const std::int64_t index = day - today;
        if (index >= 0 && index < forecast_days) progress.forecast[static_cast<std::size_t>(index)].second = count;
    }
    progress.due = progress.forecast.front().second;
    return progress;
}

Result<std::vector<std::pair<std::int64_t, std::int64_t>>> due_by_topic(Connection& connection, std::int64_t today) {
    auto query = connection.cached(
        "SELECT t.id, count(*)\n"
        "FROM word_memory m\n"
        "JOIN words w ON w.id = m.word_id\n"
        "JOIN topics t ON t.topic = w.topic\n"
        "WHERE m.due_day <= ?1\n"
        "AND w.id NOT IN (SELECT word_id FROM known_words)\n"
        "GROUP BY t.id");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, today); !bound) return std::move(bound).take_error();
    return counted_rows(**query);
}

void write_json(JsonWriter& out, const WordMemory& memory, std::optional<std::int64_t> today,
                const learning::Weights& weights) {
    out.raw(R"({"id":)");
    out.integer(memory.word_id);
    out.raw(R"(,"stability":)");
    out.real(memory.stability);
    out.raw(R"(,"difficulty":)");
    out.real(memory.difficulty);
    out.raw(R"(,"due":)");
    out.string(learning::civil_text(memory.due_day).data());
    if (today) {
        out.raw(R"(,"retrievability":)");
        out.real(learning::retrievability(static_cast<double>(std::max<std::int64_t>(*today - memory.last_day, 0)),
                                          memory.stability, weights));
    }
    out.raw(R"(,"grades":)");
    out.integer(memory.grades);
    out.raw(R"(,"lapses":)");
    out.integer(memory.lapses);
    out.raw("}");
}

}  // namespace quillory::db
