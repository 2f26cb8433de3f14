/*
 * Writes a deck import batch by batch so that an unfinished one can be taken out again. Each batch
 * stores its words in one transaction with notes of their ids and of the topics it created. Those
 * notes are the only mark of an import in progress: finishing deletes them and leaves the words,
 * while undoing first deletes what they point at. Creating the tables also runs the undo when
 * notes are found, so it has to come before a new import's first batch.
 */
#include "db/deck_imports.hpp"

#include <type_traits>
#include <unordered_set>

#include "learning/memory_model.hpp"

namespace quillory::db {
namespace {

constexpr const char* import_schema = R"(CREATE TABLE IF NOT EXISTS deck_import_words (
    word_id INTEGER PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS deck_import_topics (
    topic TEXT PRIMARY KEY
);)";

template <class... Values>
Result<void> run(StatementLease& statement, const Values&... values) {
    // A batch runs the same prepared statement for word after word. SQLite takes new values only
    // after a reset, and binding every parameter again leaves none from the previous word.
    statement->reset();
    if (auto bound = bind_all(*statement, values...); !bound) return bound;
    return run_to_end(*statement);
}

template <class T, class F>
std::optional<T> field_of(const std::optional<ImportedMemory>& before, F member) {
    // A word's first grade has no memory before it, so each member asked for comes back empty
    // instead of as a zero that would look like a real value.
    if (!before) return std::nullopt;
    return std::optional<T>(member(*before));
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
    // Only a crash mid-import leaves anything here; otherwise the open writes nothing.
    bool pending = false;
    {
        // One note in either table is enough. The block ends the use of this statement before the
        // undo begins its transaction.
        auto query = connection.cached(
            "SELECT EXISTS (SELECT 1 FROM deck_import_words) OR EXISTS (SELECT 1 FROM deck_import_topics)");
        if (!query) return std::move(query).take_error();
        auto any = first_integer(**query);
        if (!any) return std::move(any).take_error();
        pending = any->value_or(0) != 0;
    }
    return pending ? undo_unfinished_deck_import(connection) : Result<void>();
}

Result<std::int64_t> add_deck_batch(Connection& connection, const std::vector<ImportedWord>& words) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto insert_topic = connection.cached("INSERT OR IGNORE INTO topics (topic, is_active) VALUES (?1, 0)");
    auto note_topic = connection.cached("INSERT OR IGNORE INTO deck_import_topics (topic) VALUES (?1)");
    auto insert_word = connection.cached("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
    auto note_word = connection.cached("INSERT INTO deck_import_words (word_id) VALUES (?1)");
    auto insert_memory = connection.cached(
        "INSERT INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, lapses)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    auto insert_grade = connection.cached(
        "INSERT INTO grade_log (word_id, grade, graded_at, day, elapsed_days, stability_before, difficulty_before,\n"
        "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    auto insert_known = connection.cached("INSERT OR IGNORE INTO known_words (word_id) VALUES (?1)");
    // Checking all the statements here means that one which cannot be prepared fails the batch
    // before any row is written.
    for (auto* statement : {&insert_topic, &note_topic, &insert_word, &note_word, &insert_memory, &insert_grade, &insert_known}) {
        if (!*statement) return std::move(*statement).take_error();
    }

    std::int64_t created = 0;
    std::unordered_set<std::string> topics;
    for (const ImportedWord& imported : words) {
        const NewWord& word = imported.word;
        if (topics.insert(word.topic).second) {
            if (auto done = run(*insert_topic, word.topic); !done) return std::move(done).take_error();
            // 1 means the insert created the topic. 0 means it was there already, from the user or
            // an earlier batch that noted it, so it is not counted again and a topic of the user's
            // is never noted for removal. The count must be read before the next insert replaces
            // it.
            if (connection.changes() == 1) {
                ++created;
                if (auto done = run(*note_topic, word.topic); !done) return std::move(done).take_error();
            }
        }
        if (auto done = run(*insert_word, word.word, word.meaning, word.topic); !done) return std::move(done).take_error();
        // Must be read before the note is inserted, since that insert changes the connection's
        // last row id too.
        const std::int64_t id = sqlite3_last_insert_rowid(connection.handle());
        if (auto done = run(*note_word, id); !done) return std::move(done).take_error();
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
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return created;
}

Result<void> finish_deck_import(Connection& connection) {
    // The word notes go first. If a crash falls between the two deletes, the next undo finds only
    // topics and spares those that hold words, so the imported words stay.
    return connection.execute_batch("DELETE FROM deck_import_words; DELETE FROM deck_import_topics;");
}

Result<void> undo_unfinished_deck_import(Connection& connection) {
    // The order below matters. A topic is kept while any word is in it, such as one the user added
    // meanwhile, so the imported words must be gone before the topics are tested. The notes are
    // cleared last because both earlier deletes read them.
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    // The words' triggers take their memories, logs and known marks with them.
    if (auto done = connection.execute_batch(
            "DELETE FROM words WHERE id IN (SELECT word_id FROM deck_import_words);\n"
            "DELETE FROM topics WHERE topic IN (SELECT topic FROM deck_import_topics)\n"
            "    AND NOT EXISTS (SELECT 1 FROM words w WHERE w.topic = topics.topic);\n"
            "DELETE FROM deck_import_words;\n"
            "DELETE FROM deck_import_topics;");
        !done) {
        return done;
    }
    return transaction->commit();
}

}  // namespace quillory::db
