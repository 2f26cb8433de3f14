/*
 * Lists, adds, renames and deletes the book's words by topic, and builds the keys by which
 * duplicates are recognised. A word row holds its topic's name rather than its id, so work that
 * starts from an id looks the name up in `topics`, and a rename or delete must change both tables
 * together. Writes run inside a Transaction and count only once it commits; an early return on an
 * error leaves without committing. Reads of word rows share one row reader, which either stops at
 * an unreadable row or reports it and goes on.
 */
#include "db/word_lists.hpp"

#include <string>
#include <utility>

#include "core/text_bounds.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"

namespace quillory::db {
namespace {

// A statement of the topic's id (?1) and, when given, a name (?2), run to its end.
Result<void> run(Connection& connection, const std::string& sql, std::int64_t id,
                 std::optional<std::string_view> name = std::nullopt) {
    auto statement = connection.cached(sql);
    if (!statement) return std::move(statement).take_error();
    if (auto bound = (*statement)->bind(1, id); !bound) return bound;
    // Only a statement that has a ?2 may be given a name: SQLite refuses to bind a parameter the
    // statement lacks.
    if (name) {
        if (auto bound = (*statement)->bind(2, *name); !bound) return bound;
    }
    return run_to_end(**statement);
}

// Rows of (id, word, meaning, topic), read into one reused NewWord. A row that cannot be read
// fails the whole read, or with `unreadable` given is named there and skipped.
Result<void> each_listed_word(Statement& query, const std::function<void(const NewWord&)>& on_row,
                              std::vector<UnreadableWord>* unreadable) {
    NewWord word;
    return each_row(query, [&](const Statement& row) -> Result<void> {
        // The three reads are gathered into one result, so that a failure in any column is handled
        // in one place below.
        auto read = [&]() -> Result<void> {
            if (auto r = row.read_text(1, word.word); !r) return r;
            if (auto r = row.read_text(2, word.meaning); !r) return r;
            return row.read_text(3, word.topic);
        }();
        if (!read) {
            auto id = row.integer(0);
            // Without a readable id there is nothing to name the row by, so the text's error ends
            // the read even when `unreadable` is given.
            if (unreadable == nullptr || !id) return read;
            unreadable->push_back({*id, "Word " + std::to_string(*id) + " of the word book cannot be read (" +
                                            read.error() + ") and was skipped"});
            return {};
        }
        // The next row overwrites this same object, so a callback must copy whatever it wants to
        // keep.
        on_row(word);
        return {};
    });
}

}  // namespace

std::string word_key(std::string_view word, std::string_view meaning, std::string_view topic) {
    // Each part after its length, so no byte a text may hold (NUL included) can make two
    // different words run together into one key; each composed, so a word a book stored before
    // texts were kept in NFC is the same word as its composed spelling.
    std::string key;
    key.reserve(word.size() + meaning.size() + topic.size() + 24);
    for (const std::string_view part : {word, meaning}) {
        const std::string composed = to_nfc(part);
        // The length is counted in bytes after composing, so it matches what follows it. Word
        // "ab", meaning "c" and topic "d" give "2:ab1:cd", while "a", "bc" and "d" give
        // "1:a2:bcd".
        key.append(std::to_string(composed.size())).push_back(':');
        key.append(composed);
    }
    // The topic needs no length: the two before it already fix where it starts, and it runs to the
    // end.
    key.append(to_nfc(topic));
    return key;
}

Result<std::unordered_set<std::string>> word_keys(Connection& connection, std::vector<UnreadableWord>* unreadable) {
    auto query = connection.cached("SELECT id, word, meaning, topic FROM words");
    if (!query) return std::move(query).take_error();
    std::unordered_set<std::string> keys;
    // Rows that are the same word in the same topic fall together into one key, so the set may be
    // smaller than the table.
    auto listed = each_listed_word(**query, [&](const NewWord& word) {
        keys.insert(word_key(word.word, word.meaning, word.topic));
    }, unreadable);
    if (!listed) return std::move(listed).take_error();
    return keys;
}

Result<std::unordered_set<std::string>> topic_names(Connection& connection) {
    auto query = connection.cached("SELECT topic FROM topics");
    if (!query) return std::move(query).take_error();
    std::unordered_set<std::string> names;
    std::string name;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        if (auto r = row.read_text(0, name); !r) return r;
        // Names go in as stored, not composed as word_key does, so two spellings of one name stay
        // two entries.
        names.insert(name);
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return names;
}

Result<WordsAdding> WordsAdding::begin(Connection& connection) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    return WordsAdding(connection, std::move(*transaction));
}

Result<void> WordsAdding::add(const std::vector<NewWord>& words) {
    Connection& connection = *connection_;
    // OR IGNORE leans on the UNIQUE topic column: a topic already there keeps its row, and with it
    // its id and its switch.
    auto insert_topic = connection.cached("INSERT OR IGNORE INTO topics (topic, is_active) VALUES (?1, 0)");
    if (!insert_topic) return std::move(insert_topic).take_error();
    auto insert_word = connection.cached("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
    if (!insert_word) return std::move(insert_word).take_error();
    // Points into `words`, which stays unchanged during the loop. It starts anew with each batch,
    // so a topic running on from the batch before is inserted again and ignored.
    const std::string* last_topic = nullptr;
    for (const NewWord& word : words) {
        // Lists come grouped by topic: one topic insert per run of the same topic.
        if (last_topic == nullptr || *last_topic != word.topic) {
            (*insert_topic)->reset();
            if (auto bound = (*insert_topic)->bind(1, word.topic); !bound) return bound;
            if (auto done = run_to_end(**insert_topic); !done) return done;
            last_topic = &word.topic;
        }
        (*insert_word)->reset();
        if (auto bound = (*insert_word)->bind(1, word.word); !bound) return bound;
        if (auto bound = (*insert_word)->bind(2, word.meaning); !bound) return bound;
        if (auto bound = (*insert_word)->bind(3, word.topic); !bound) return bound;
        // Nothing here looks for duplicates, and the words table has no unique rule: a word listed
        // twice becomes two rows unless the caller filters by word_key first.
        if (auto done = run_to_end(**insert_word); !done) return done;
    }
    return {};
}

Result<void> add_words(Connection& connection, const std::vector<NewWord>& words) {
    auto adding = WordsAdding::begin(connection);
    if (!adding) return std::move(adding).take_error();
    if (auto added = adding->add(words); !added) return added;
    return adding->commit();
}

Result<void> for_each_listed_word(Connection& connection, std::optional<std::int64_t> topic_id,
                                  const std::function<void(const NewWord&)>& on_row,
                                  std::vector<UnreadableWord>* unreadable) {
    // An unknown topic id is no error: the inner SELECT gives NULL, which equals no topic, so no
    // row is listed.
    auto query = connection.cached(
        topic_id ? "SELECT id, word, meaning, topic FROM words WHERE topic = (SELECT topic FROM topics WHERE id = ?1) "
                   "ORDER BY topic, id"
                 : "SELECT id, word, meaning, topic FROM words ORDER BY topic, id");
    if (!query) return std::move(query).take_error();
    // Only the first of the two statements has a ?1 to bind.
    if (topic_id) {
        if (auto bound = (*query)->bind(1, *topic_id); !bound) return bound;
    }
    return each_listed_word(**query, on_row, unreadable);
}

Result<std::optional<std::string>> topic_name(Connection& connection, std::int64_t id) {
    auto query = connection.cached("SELECT topic FROM topics WHERE id = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, id); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    // No row is a success holding an empty optional, which lets callers tell an unknown id from a
    // failed read.
    if (*step == Step::Done) return std::optional<std::string>();
    auto name = (*query)->text(0);
    if (!name) return std::move(name).take_error();
    return std::optional<std::string>(std::move(*name));
}

Result<void> rename_topic(Connection& connection, std::int64_t id, std::string_view name) {
    // Trimming serves only this test; the name is stored with any surrounding spaces it came with.
    if (trim_white_space(name).empty()) return fail("A topic's name cannot be blank");
    if (auto refused = too_long("topic", name)) return fail(*refused);
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto old_name = topic_name(connection, id);
    if (!old_name) return std::move(old_name).take_error();
    if (!*old_name) return fail("There is no topic with id " + std::to_string(id));
    // Must come before the search for a taken name, which would otherwise find this very topic and
    // refuse. Nothing has been written yet, so there is nothing to commit.
    if (**old_name == name) return {};
    // The match is exact, so renaming "food" to "Food" is not refused on account of the topic
    // itself.
    auto taken = connection.cached("SELECT 1 FROM topics WHERE topic = ?1");
    if (!taken) return std::move(taken).take_error();
    if (auto bound = (*taken)->bind(1, name); !bound) return bound;
    auto found = first_integer(**taken);
    if (!found) return std::move(found).take_error();
    if (*found) return fail("A topic named \"" + echo_sent(name) + "\" already exists");
    // Words move before the topic does, because the inner SELECT must still find the old name.
    // With topic 3 going from "food" to "meals", the other order would look for words already
    // under "meals" and leave those under "food" behind.
    if (auto moved = run(connection, "UPDATE words SET topic = ?2 WHERE topic = (SELECT topic FROM topics WHERE id = ?1)",
                         id, name);
        !moved) {
        return moved;
    }
    if (auto renamed = run(connection, "UPDATE topics SET topic = ?2 WHERE id = ?1", id, name); !renamed) return renamed;
    return transaction->commit();
}

Result<std::int64_t> delete_topic(Connection& connection, std::int64_t id) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto name = topic_name(connection, id);
    if (!name) return std::move(name).take_error();
    // A topic without words also gives 0, so the count alone does not tell whether the topic
    // existed.
    if (!*name) return std::int64_t{0};
    // The words go first: once the topic's row is gone, its id no longer leads to the name they
    // are stored under.
    if (auto removed = run(connection, "DELETE FROM words WHERE topic = (SELECT topic FROM topics WHERE id = ?1)", id);
        !removed) {
        return std::move(removed).take_error();
    }
    // Taken before the next DELETE, whose own row would replace this count.
    const std::int64_t words = connection.changes();
    if (auto gone = run(connection, "DELETE FROM topics WHERE id = ?1", id); !gone) {
        return std::move(gone).take_error();
    }
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return words;
}

void write_json(JsonWriter& out, const NewWord& word) {
    // Keys and commas are fixed text and go out raw; the values may hold quotes or control
    // characters, so they go through string().
    out.raw(R"({"word":)");
    out.string(word.word);
    out.raw(R"(,"meaning":)");
    out.string(word.meaning);
    out.raw(R"(,"topic":)");
    out.string(word.topic);
    out.raw("}");
}

}  // namespace quillory::db
