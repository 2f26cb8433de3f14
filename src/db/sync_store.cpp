/*
 * Keeps a book of topics, words, grades and preferences in step with copies on other computers
 * through stamped changes. Triggers note local writes in sync_outbox while recording is on;
 * stamp_pending turns the notes into stamped changes, merges them into this book's own registers
 * and grades, and queues them in sync_out for take_pending_changes and mark_changes_written.
 * apply_changes goes the other way: it stamps local notes first, merges what arrived, then
 * rewrites topics, words, preferences and word memories from the merged state, in that order. The
 * recording flag is off during such rewriting, or the triggers would note it as the learner's own
 * work. An identity must be stored, through set_sync_settings or carry_sync, before notes can be
 * stamped.
 */
#include "db/sync_store.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_bounds.hpp"
#include "core/utf8.hpp"
#include "db/memory_weights.hpp"
#include "db/relearning.hpp"
#include "learning/memory_fit.hpp"
#include "learning/memory_model.hpp"

namespace quillory::db {
namespace {

using sync::Change;
using sync::Stamp;

// `recording` is 1 while keeping in step is on and no other computer's changes are being
// written: the triggers ask this table, so any program writing the book is noted alike.
constexpr const char* sync_schema = R"(CREATE TABLE IF NOT EXISTS sync_computer (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    folder TEXT,
    -- the folder last kept in step through, kept when stopped
    last_folder TEXT,
    computer_id TEXT NOT NULL,
    computer_name TEXT NOT NULL,
    machine_key TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_recording (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    recording INTEGER NOT NULL
);
INSERT OR IGNORE INTO sync_recording (id, recording) VALUES (1, 0);
CREATE TABLE IF NOT EXISTS sync_clock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    wall_ms INTEGER NOT NULL,
    counter INTEGER NOT NULL
);
INSERT OR IGNORE INTO sync_clock (id, wall_ms, counter) VALUES (1, 0, 0);
CREATE TABLE IF NOT EXISTS sync_outbox (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    local_id INTEGER NOT NULL,
    op TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_out (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    gid TEXT NOT NULL,
    fields TEXT NOT NULL,
    wall_ms INTEGER NOT NULL,
    counter INTEGER NOT NULL,
    computer TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_topic_ids (
    gid TEXT PRIMARY KEY,
    local_id INTEGER
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sync_topic_ids_by_local ON sync_topic_ids (local_id);
CREATE TABLE IF NOT EXISTS sync_computers (
    n INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS sync_word_ids (
    n INTEGER PRIMARY KEY,
    gid TEXT NOT NULL UNIQUE,
    local_id INTEGER
);
CREATE INDEX IF NOT EXISTS sync_word_ids_by_local ON sync_word_ids (local_id) WHERE local_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS sync_registers (
    kind TEXT NOT NULL,
    gid TEXT NOT NULL,
    field TEXT NOT NULL,
    value TEXT NOT NULL,
    wall_ms INTEGER NOT NULL,
    counter INTEGER NOT NULL,
    computer TEXT NOT NULL,
    PRIMARY KEY (kind, gid, field)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sync_words_by_topic ON sync_registers (value) WHERE kind = 'word' AND field = 'topic';
CREATE INDEX IF NOT EXISTS sync_topics_by_name ON sync_registers (value) WHERE kind = 'topic' AND field = 'name';
CREATE TABLE IF NOT EXISTS sync_grades (
    computer INTEGER NOT NULL,
    number INTEGER NOT NULL,
    word INTEGER NOT NULL,
    grade INTEGER NOT NULL,
    graded_at TEXT NOT NULL,
    day INTEGER NOT NULL,
    wall_ms INTEGER NOT NULL,
    counter INTEGER NOT NULL,
    local_id INTEGER,
    PRIMARY KEY (computer, number)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sync_grades_by_word ON sync_grades (word);
CREATE INDEX IF NOT EXISTS sync_grades_by_local ON sync_grades (local_id) WHERE local_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS sync_undos (
    computer INTEGER NOT NULL,
    number INTEGER NOT NULL,
    wall_ms INTEGER NOT NULL,
    counter INTEGER NOT NULL,
    by_computer INTEGER NOT NULL,
    PRIMARY KEY (computer, number)
) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS sync_word_added AFTER INSERT ON words
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('word', new.id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_word_edited AFTER UPDATE OF word, meaning, topic ON words
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('word', new.id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_word_deleted AFTER DELETE ON words
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('word', old.id, 'delete'); END;
CREATE TRIGGER IF NOT EXISTS sync_word_known AFTER INSERT ON known_words
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('word', new.word_id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_word_unknown AFTER DELETE ON known_words
WHEN (SELECT recording FROM sync_recording) = 1 AND EXISTS (SELECT 1 FROM words WHERE id = old.word_id)
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('word', old.word_id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_topic_added AFTER INSERT ON topics
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('topic', new.id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_topic_edited AFTER UPDATE OF topic, is_active ON topics
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('topic', new.id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_topic_deleted AFTER DELETE ON topics
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('topic', old.id, 'delete'); END;
CREATE TRIGGER IF NOT EXISTS sync_language_set AFTER INSERT ON topic_languages
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('topic', new.topic_id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_language_changed AFTER UPDATE ON topic_languages
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('topic', new.topic_id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_language_cleared AFTER DELETE ON topic_languages
WHEN (SELECT recording FROM sync_recording) = 1 AND EXISTS (SELECT 1 FROM topics WHERE id = old.topic_id)
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('topic', old.topic_id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_grade_added AFTER INSERT ON grade_log
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('grade', new.id, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_grade_taken_back AFTER DELETE ON grade_log
WHEN (SELECT recording FROM sync_recording) = 1 AND EXISTS (SELECT 1 FROM words WHERE id = old.word_id)
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('grade', old.id, 'delete'); END;
CREATE TRIGGER IF NOT EXISTS sync_review_preferences_set AFTER INSERT ON review_preferences
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_review_preferences_changed AFTER UPDATE ON review_preferences
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_relearning_set AFTER INSERT ON relearning_preferences
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_relearning_changed AFTER UPDATE ON relearning_preferences
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_weights_set AFTER INSERT ON memory_weights
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_weights_changed AFTER UPDATE ON memory_weights
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;
CREATE TRIGGER IF NOT EXISTS sync_weights_cleared AFTER DELETE ON memory_weights
WHEN (SELECT recording FROM sync_recording) = 1
BEGIN INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'row'); END;)";

// The one id under which the preferences are registered. merge_change refuses a preferences change
// with another id, so the choices of all computers meet in the same registers.
constexpr const char* learner = "learner";
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
// A stamp further ahead of this computer's wall than this is a stranger's, not a wrong clock's:
// taking it would hold every later stamp of ours at its wall.
constexpr std::int64_t most_ahead_ms = 366 * day_ms;
// observe takes an accepted counter over into this book's clock and tick adds one to it. With
// incoming counters held to 2^40, more than 2^62 further ticks fit before a 64-bit integer would
// overflow.
constexpr std::int64_t most_counter = std::int64_t{1} << 40;
// The highest learning day accepted from another computer. The day goes into the memory model's
// arithmetic and into the replay order, so merge_change holds it to 0 up to this value.
constexpr std::int64_t most_day = 1'000'000;
constexpr std::size_t most_language_bytes = 64;
// Another tool may write its times in a shape of its own; they are kept as texts.
constexpr std::size_t most_time_bytes = 64;

// ---- small helpers over statements ----

template <class... Values>
Result<void> run(Connection& connection, const std::string& sql, const Values&... values) {
    // The statement is looked up by its SQL text, and the values go to ?1, ?2 and so on in the
    // order given. A caller that reorders its arguments must renumber its SQL as well.
    auto statement = connection.cached(sql);
    if (!statement) return std::move(statement).take_error();
    if constexpr (sizeof...(Values) > 0) {
        if (auto bound = bind_all(**statement, values...); !bound) return bound;
    }
    return run_to_end(**statement);
}

// Callers take an empty optional as "no such row", which lets the SELECT 1 queries below serve as
// tests of existence. Where a column could be NULL, such as a word's local_id, they join the table
// it points into, so that a place pointing nowhere gives no row either.
template <class... Values>
Result<std::optional<std::int64_t>> integer_of(Connection& connection, const std::string& sql, const Values&... values) {
    auto statement = connection.cached(sql);
    if (!statement) return std::move(statement).take_error();
    if constexpr (sizeof...(Values) > 0) {
        if (auto bound = bind_all(**statement, values...); !bound) return std::move(bound).take_error();
    }
    return first_integer(**statement);
}

template <class... Values>
Result<std::optional<std::string>> text_of(Connection& connection, const std::string& sql, const Values&... values) {
    auto statement = connection.cached(sql);
    if (!statement) return std::move(statement).take_error();
    if constexpr (sizeof...(Values) > 0) {
        if (auto bound = bind_all(**statement, values...); !bound) return std::move(bound).take_error();
    }
    // One step is taken, so the first row decides and later rows are not looked at. A query that
    // may match several needs its own ORDER BY to give the same answer each time, as topic_of_name
    // has.
    auto step = (*statement)->step();
    if (!step) return std::move(step).take_error();
    // No row and a NULL column come out alike, as an empty optional. set_sync_settings relies on
    // this for last_folder: a book never set up and one that never had a folder are treated the
    // same.
    if (*step == Step::Done) return std::optional<std::string>();
    std::optional<std::string> value;
    if (auto read = (*statement)->read_optional_text(0, value); !read) return std::move(read).take_error();
    return value;
}

// Every row's first column as a text.
template <class... Values>
Result<std::vector<std::string>> texts_of(Connection& connection, const std::string& sql, const Values&... values) {
    auto statement = connection.cached(sql);
    if (!statement) return std::move(statement).take_error();
    if constexpr (sizeof...(Values) > 0) {
        if (auto bound = bind_all(**statement, values...); !bound) return std::move(bound).take_error();
    }
    std::vector<std::string> texts;
    auto listed = each_row(**statement, [&](const Statement& row) -> Result<void> {
        auto text = row.text(0);
        if (!text) return std::move(text).take_error();
        texts.push_back(std::move(*text));
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return texts;
}

// One fixed way of writing JSON, compact and with non-ASCII letters left as they are. Registers
// are compared and looked up as texts: emit_changed sets a stored value against a fresh dump, and
// topics are found by their dumped name, quotes included. A second style would make equal values
// look changed. Invalid UTF-8 is replaced here, where the library's default would throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Grades name their computer and word by small numbers of this book's own, so that a year of
// them stays small; the texts stay in one place each.
Result<std::int64_t> number_of(Connection& connection, const char* table, const char* column, const std::string& id) {
    // Inserting first and ignoring a clash lets one path serve known and new identities; a known
    // one keeps its number. The table and column are joined into the SQL because names cannot be
    // bound, so they must come from literals in this code, as they do in the two callers.
    if (auto known = run(connection, std::string("INSERT OR IGNORE INTO ") + table + " (" + column + ") VALUES (?1)", id);
        !known) {
        return std::move(known).take_error();
    }
    // The number is read back with a query because an ignored insert does not set SQLite's last
    // row id, which would then belong to some earlier row.
    auto n = integer_of(connection, std::string("SELECT n FROM ") + table + " WHERE " + column + " = ?1", id);
    if (!n) return std::move(n).take_error();
    if (!*n) return fail("An identity could not be noted");
    return **n;
}

Result<std::int64_t> computer_number(Connection& connection, const std::string& id) {
    return number_of(connection, "sync_computers", "id", id);
}
// Makes a row with no local_id when the word has not been met yet. A grade can thus arrive before
// its word: it is stored under this number and waits until write_word gives the row a place in the
// book.
Result<std::int64_t> word_number(Connection& connection, const std::string& gid) {
    return number_of(connection, "sync_word_ids", "gid", gid);
}

// The numbers met within one batch, asked of the book once each.
struct Numbers {
    std::map<std::string, std::int64_t, std::less<>> computers;
    std::map<std::string, std::int64_t, std::less<>> words;

    Result<std::int64_t> of(Connection& connection, std::map<std::string, std::int64_t, std::less<>>& known,
                            Result<std::int64_t> (*ask)(Connection&, const std::string&), const std::string& id) {
        if (const auto found = known.find(id); found != known.end()) return found->second;
        auto n = ask(connection, id);
        // A number is remembered once it was found; a failure is passed on and not kept, so the
        // next call would ask the book again.
        if (n) known.emplace(id, *n);
        return n;
    }
    Result<std::int64_t> computer(Connection& connection, const std::string& id) {
        return of(connection, computers, &computer_number, id);
    }
    Result<std::int64_t> word(Connection& connection, const std::string& gid) {
        return of(connection, words, &word_number, gid);
    }
};

// ---- identities ----

// Two FNV-1a runs with different starts over length-prefixed parts: the same parts give the
// same 128 bits on every computer, whatever its byte order.
std::string hashed_id(char prefix, std::initializer_list<std::string_view> parts) {
    // The second start is the first with its two 32-bit halves swapped. Both runs see the same
    // bytes, so these differing starts are what keeps the two 64-bit halves of the id apart.
    std::array<std::uint64_t, 2> hash{0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL};
    const auto feed = [&hash](unsigned char byte) {
        for (auto& h : hash) {
            h ^= byte;
            h *= 0x100000001b3ULL;
        }
    };
    for (const std::string_view part : parts) {
        // The length goes in as eight bytes, lowest first, ahead of the text. Without it the parts
        // "ab","c" and "a","bc" would feed the same bytes and two different words could share an
        // identity.
        for (int shift = 0; shift < 64; shift += 8) feed(static_cast<unsigned char>(part.size() >> shift));
        for (const char c : part) feed(static_cast<unsigned char>(c));
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string id(1, prefix);
    // Sixteen hex digits per run, highest first, after the prefix: 1 + 2 * 16 = 33 characters, the
    // length hex_id insists on. Changing the layout here would make other computers refuse the
    // ids.
    for (const auto h : hash) {
        for (int shift = 60; shift >= 0; shift -= 4) id += hex[(h >> shift) & 0xfU];
    }
    return id;
}

// Made from the name alone, so two computers that each make a topic "Animals" before they ever
// meet arrive at the same identity, and their registers merge into one topic.
std::string topic_gid(std::string_view name) { return hashed_id('t', {"topic", name}); }
// Takes the topic's name, not its id. The same word with the same meaning in a topic of the same
// name gets one identity on all computers. The id is worked out when a word is first noted; later
// edits find it through sync_word_ids, so changing the meaning does not change who the word is.
std::string word_gid(std::string_view topic, std::string_view word, std::string_view meaning) {
    return hashed_id('w', {"word", topic, word, meaning});
}

// Capital hex digits are refused. Ids are compared as texts, so the same digits in another case
// would stand for a second topic or word beside the first.
bool hex_id(std::string_view id, char prefix) {
    return id.size() == 33 && id[0] == prefix &&
           std::all_of(id.begin() + 1, id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Checks a computer's id, not the name shown for it. A colon is refused, which keeps
// "<computer>:<number>" unambiguous. The ids made here, 32 lowercase hex digits from 16 random
// bytes, fit.
bool computer_name_ok(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// "<computer>:<number>"
std::optional<std::pair<std::string, std::int64_t>> grade_parts(std::string_view id) {
    const auto colon = id.rfind(':');
    // The difference counts the colon too, so at most 18 digits pass. The largest number is then
    // 999999999999999999, below the 64-bit limit of about 9.2 * 10^18, and the loop below cannot
    // overflow. For "ab12:345" the size is 8 and the colon stands at 4, giving 4, which passes;
    // "ab12:" is refused for having no digits.
    if (colon == std::string_view::npos || colon + 1 == id.size() || id.size() - colon > 19) return std::nullopt;
    const std::string_view computer = id.substr(0, colon);
    if (!computer_name_ok(computer)) return std::nullopt;
    std::int64_t number = 0;
    for (const char c : id.substr(colon + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return std::pair{std::string(computer), number};
}

// ---- the clock ----

struct Clock {
    // The latest wall time seen, from this computer or an accepted change, and a counter that
    // orders stamps sharing that time. Together they let stamps go forward even while the
    // computer's own clock stands still or is set back.
    std::int64_t wall_ms = 0;
    std::int64_t counter = 0;
};

Result<Clock> read_clock(Connection& connection) {
    auto query = connection.cached("SELECT wall_ms, counter FROM sync_clock WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    // A book without a clock row starts from zero, and the first tick then takes the real wall
    // time.
    if (*step == Step::Done) return Clock{};
    auto wall = (*query)->integer(0);
    auto counter = (*query)->integer(1);
    if (!wall || !counter) return fail("The clock of keeping in step could not be read");
    return Clock{*wall, *counter};
}

// The clock must be stored along with the changes it stamped. If it were lost while they stayed,
// the next run could give the same stamp to a different change, and the order between the two
// would rest on their values.
Result<void> write_clock(Connection& connection, const Clock& clock) {
    return run(connection, "INSERT OR REPLACE INTO sync_clock (id, wall_ms, counter) VALUES (1, ?1, ?2)", clock.wall_ms,
               clock.counter);
}

// Gives a stamp later than all this clock has given or seen. From (1000, 2) with the wall at 1500
// it gives (1500, 0); with the wall at 900, set back, it stays at 1000 and gives (1000, 3).
Stamp tick(Clock& clock, std::int64_t wall_now_ms, const std::string& computer) {
    if (wall_now_ms > clock.wall_ms) {
        clock.wall_ms = wall_now_ms;
        clock.counter = 0;
    } else {
        ++clock.counter;
    }
    return Stamp{clock.wall_ms, clock.counter, computer};
}

// Brings the clock up to a stamp from elsewhere, so that the next tick is later than it. With the
// clock at (1000, 5), a stamp of (1000, 9) leaves (1000, 9), and a tick at that wall or earlier
// gives (1000, 10). An older stamp changes nothing.
void observe(Clock& clock, const Stamp& stamp) {
    if (stamp.wall_ms > clock.wall_ms) {
        clock.wall_ms = stamp.wall_ms;
        clock.counter = stamp.counter;
    } else if (stamp.wall_ms == clock.wall_ms) {
        clock.counter = std::max(clock.counter, stamp.counter);
    }
}

// ---- registers ----

struct Register {
    // JSON text as written by dump, so a name is held with its quotes and a cleared language as
    // the text null. It has to go through parsed before it is used as a value.
    std::string value;
    Stamp stamp;
};
using Registers = std::map<std::string, Register, std::less<>>;

// An entity nothing is known of gives an empty map, not a failure; alive then says it is gone, and
// value_of finds no field.
Result<Registers> registers_of(Connection& connection, std::string_view kind, const std::string& gid) {
    auto query = connection.cached(
        "SELECT field, value, wall_ms, counter, computer FROM sync_registers WHERE kind = ?1 AND gid = ?2");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, kind, gid); !bound) return std::move(bound).take_error();
    Registers registers;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        auto field = row.text(0);
        auto value = row.text(1);
        auto wall = row.integer(2);
        auto counter = row.integer(3);
        auto computer = row.text(4);
        if (!field || !value || !wall || !counter || !computer) return fail("A register could not be read");
        registers[*field] = Register{std::move(*value), Stamp{*wall, *counter, std::move(*computer)}};
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return registers;
}

// Whether the later writer of the field is this one; equal stamps with other values (only a
// stranger makes them) are settled by the value, so every order of applying ends alike.
Result<bool> merge_register(Connection& connection, std::string_view kind, const std::string& gid,
                            std::string_view field, const std::string& value, const Stamp& stamp) {
    // The row comparison goes part by part: wall time, counter, computer, then value. Over a
    // stored (1000, 2, "a"), an incoming (1000, 2, "b") wins and (1000, 1, "z") loses. The
    // comparison is strict, so the same change applied twice does nothing the second time, which
    // lets a folder's changes be read again without harm.
    auto done = run(connection,
                    "INSERT INTO sync_registers (kind, gid, field, value, wall_ms, counter, computer)\n"
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
                    "ON CONFLICT (kind, gid, field) DO UPDATE SET value = excluded.value, wall_ms = excluded.wall_ms,\n"
                    "    counter = excluded.counter, computer = excluded.computer\n"
                    "WHERE (excluded.wall_ms, excluded.counter, excluded.computer, excluded.value) >\n"
                    "    (sync_registers.wall_ms, sync_registers.counter, sync_registers.computer, sync_registers.value)",
                    kind, gid, field, value, stamp.wall_ms, stamp.counter, stamp.computer);
    if (!done) return std::move(done).take_error();
    // The count is 0 when the WHERE clause held the update back, and this is how a losing write is
    // told from a winning one. It speaks of the latest statement, so no other write may come
    // between.
    return connection.changes() > 0;
}

// Gone while its tombstone is later than every other field's stamp; nothing but a tombstone,
// or nothing at all, is no entity either.
bool alive(const Registers& registers) {
    // Example: a word written at wall 100 and deleted at 200 is gone; an edit of its meaning at
    // 300, made on a computer that had not heard of the deletion, brings it back with all its
    // other fields.
    std::optional<Stamp> newest;
    for (const auto& [field, reg] : registers) {
        if (field != "deleted" && (!newest || *newest < reg.stamp)) newest = reg.stamp;
    }
    if (!newest) return false;
    const auto tombstone = registers.find("deleted");
    // The comparison is strict, so a tombstone with the very stamp of the newest field still
    // counts as a deletion.
    return tombstone == registers.end() || tombstone->second.stamp < *newest;
}

// Points into the map passed in, so the result is good only as long as those registers live and
// the field is not replaced.
const std::string* value_of(const Registers& registers, std::string_view field) {
    const auto found = registers.find(field);
    return found == registers.end() ? nullptr : &found->second.value;
}

// A field never written gives JSON null, and text that cannot be parsed gives a discarded value
// instead of an exception. Neither counts as a string, boolean or array, so callers test for the
// type they need and need no separate check for a missing field.
Json parsed(const std::string* text) {
    if (text == nullptr) return Json();
    return Json::parse(*text, nullptr, false);
}

// ---- the computer ----

Result<std::optional<SyncSettings>> stored_settings(Connection& connection) {
    // Two kinds of "off" come out differently here. No row means keeping in step was never set up;
    // a row whose folder is NULL means it was stopped, and the computer's id and name are still
    // kept.
    auto query = connection.cached("SELECT folder, computer_id, computer_name FROM sync_computer WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<SyncSettings>();
    SyncSettings settings;
    if (auto read = (*query)->read_optional_text(0, settings.folder); !read) return std::move(read).take_error();
    if (auto read = (*query)->read_text(1, settings.computer_id); !read) return std::move(read).take_error();
    if (auto read = (*query)->read_text(2, settings.computer_name); !read) return std::move(read).take_error();
    return std::optional<SyncSettings>(std::move(settings));
}

// Fails when no identity is stored, since a stamp without a computer could not settle ties and a
// grade's id could not be formed. Stamping and own_snapshot depend on this.
Result<std::string> own_computer(Connection& connection) {
    auto id = text_of(connection, "SELECT computer_id FROM sync_computer WHERE id = 1");
    if (!id) return std::move(id).take_error();
    if (!*id || (*id)->empty()) return fail("This computer has no identity for keeping in step yet");
    return **id;
}

Result<void> set_recording(Connection& connection, bool on) {
    return run(connection, "UPDATE sync_recording SET recording = ?1 WHERE id = 1", std::int64_t{on ? 1 : 0});
}

Result<bool> recording(Connection& connection) {
    auto on = integer_of(connection, "SELECT recording FROM sync_recording WHERE id = 1");
    if (!on) return std::move(on).take_error();
    // A missing row counts as off, in agreement with the triggers, whose comparison with 1 does
    // not hold for a missing value.
    return on->value_or(0) == 1;
}

// While another computer's changes (or our own replays) are written, the triggers stay still;
// put back as it was when the writer is done, even on its way out with a failure.
class Quiet {
public:
    static Result<Quiet> begin(Connection& connection) {
        auto was = recording(connection);
        if (!was) return std::move(was).take_error();
        // The flag is read first, not taken to be on. If it is already off, because keeping in
        // step is off or an outer Quiet holds it, this one changes nothing and restores nothing,
        // so an inner Quiet cannot switch recording back on too early.
        if (*was) {
            if (auto off = set_recording(connection, false); !off) return std::move(off).take_error();
        }
        return Quiet(connection, *was);
    }
    // The object moved from gives up its connection. begin hands a Quiet out through a Result, and
    // without this the destructor of the one left behind would turn recording on while the writing
    // is still going on.
    Quiet(Quiet&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)), was_(other.was_) {}
    Quiet& operator=(Quiet&&) = delete;
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    // The way out after a failure: the result is dropped because a destructor cannot report it. In
    // apply_changes the Quiet is declared after the transaction and so goes first, writing the
    // flag back while the transaction object still exists.
    ~Quiet() {
        if (connection_ != nullptr && was_) static_cast<void>(set_recording(*connection_, true));
    }
    // The way out after success, where a failure to switch recording on again can be reported.
    // Taking the connection away first means the destructor does nothing afterwards, and a second
    // call simply succeeds.
    Result<void> end() {
        Connection* connection = std::exchange(connection_, nullptr);
        if (connection == nullptr || !was_) return {};
        return set_recording(*connection, true);
    }

private:
    Quiet(Connection& connection, bool was) : connection_(&connection), was_(was) {}
    Connection* connection_;
    bool was_;
};

// ---- grades and memory ----

struct Model {
    // These values stand for a book with no review_preferences row. The same 0.9 appears among the
    // defaults in Stamper::preferences, and the two have to agree, or a book's first record would
    // leave out a retention other than the one it uses.
    double retention = 0.9;
    learning::Weights weights = learning::default_weights;
};

Result<Model> model_in_use(Connection& connection) {
    Model model;
    auto retention = connection.cached("SELECT retention FROM review_preferences WHERE id = 1");
    if (!retention) return std::move(retention).take_error();
    auto step = (*retention)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Row) {
        auto value = (*retention)->real(0);
        if (!value) return std::move(value).take_error();
        model.retention = *value;
    }
    auto weights = stored_weights(connection);
    if (!weights) return std::move(weights).take_error();
    model.weights = weights->weights;
    return model;
}

struct KnownGrade {
    // A number from sync_computers, which depends on the order in which this book met the
    // computers. It may be used to find rows here, but not to order grades or to name a computer
    // to others. local_id is the grade's line in grade_log and is empty while it has none.
    std::int64_t computer = 0;
    std::int64_t number = 0;
    std::int64_t grade = 0;
    std::string graded_at;
    std::int64_t day = 0;
    std::optional<std::int64_t> local_id;
};

// The word's grades not taken back, in the order every computer replays them: by learning day,
// then time, then the computer and its own count.
Result<std::vector<KnownGrade>> merged_grades(Connection& connection, std::int64_t word) {
    // Ties are ordered by the computer's id text, not by its number here, since two books may
    // number the same computers differently and would then replay to different memories. Grades
    // taken back are left out by the query but stay in sync_grades, so one arriving again is
    // recognised as known.
    auto query = connection.cached(
        "SELECT g.computer, g.number, g.grade, g.graded_at, g.day, g.local_id FROM sync_grades g\n"
        "JOIN sync_computers c ON c.n = g.computer\n"
        "WHERE g.word = ?1 AND NOT EXISTS (SELECT 1 FROM sync_undos u WHERE u.computer = g.computer AND u.number = g.number)\n"
        "ORDER BY g.day, g.graded_at, c.id, g.number");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, word); !bound) return std::move(bound).take_error();
    std::vector<KnownGrade> grades;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        KnownGrade known;
        auto computer = row.integer(0);
        auto number = row.integer(1);
        auto grade = row.integer(2);
        auto at = row.text(3);
        auto day = row.integer(4);
        if (!computer || !number || !grade || !at || !day) return fail("A grade kept in step could not be read");
        known.computer = *computer;
        known.number = *number;
        known.grade = *grade;
        known.graded_at = std::move(*at);
        known.day = *day;
        auto local = row.integer(5);
        if (local) known.local_id = *local;
        grades.push_back(std::move(known));
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return grades;
}

// A line of the log as replay_word needs it: the id to compare and write over, and the day to see
// whether the indexed day column has to change.
struct LoggedLine {
    std::int64_t id = 0;
    std::int64_t day = 0;
};

Result<std::vector<LoggedLine>> logged_lines(Connection& connection, std::int64_t word_id) {
    // Sorted by id because undo and the model's fit read the log that way; replay_word makes this
    // order equal to that of merged_grades.
    auto query = connection.cached("SELECT id, day FROM grade_log WHERE word_id = ?1 ORDER BY id");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, word_id); !bound) return std::move(bound).take_error();
    std::vector<LoggedLine> lines;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        auto id = row.integer(0);
        auto day = row.integer(1);
        if (!id || !day) return fail("A grade's line could not be read");
        lines.push_back({*id, *day});
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return lines;
}

Result<std::optional<learning::WordState>> memory_now(Connection& connection, std::int64_t word_id) {
    auto query = connection.cached(
        "SELECT stability, difficulty, last_day, due_day, grades, lapses FROM word_memory WHERE word_id = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, word_id); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    // No row means the word has no grade yet, and a replay then starts with no memory at all.
    if (*step == Step::Done) return std::optional<learning::WordState>();
    learning::WordState state;
    auto stability = (*query)->real(0);
    auto difficulty = (*query)->real(1);
    auto last_day = (*query)->integer(2);
    auto due_day = (*query)->integer(3);
    auto grades = (*query)->integer(4);
    auto lapses = (*query)->integer(5);
    if (!stability || !difficulty || !last_day || !due_day || !grades || !lapses) {
        return fail("A word's memory could not be read");
    }
    state = {*stability, *difficulty, *last_day, *due_day, *grades, *lapses};
    return std::optional(state);
}

// The memory a logged grade would give back on undo; nothing for a first grade.
Result<std::optional<learning::WordState>> memory_before(Connection& connection, std::int64_t log_id) {
    auto query = connection.cached(
        "SELECT stability_before, difficulty_before, last_day_before, due_day_before, grades_before, lapses_before\n"
        "FROM grade_log WHERE id = ?1 AND stability_before IS NOT NULL");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, log_id); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<learning::WordState>();
    auto stability = (*query)->real(0);
    auto difficulty = (*query)->real(1);
    auto last_day = (*query)->integer(2);
    auto due_day = (*query)->integer(3);
    auto grades = (*query)->integer(4);
    auto lapses = (*query)->integer(5);
    // A line another tool left without its memory before: the word is replayed from its start.
    if (!stability || !difficulty || !last_day || !due_day || !grades || !lapses) {
        return std::optional<learning::WordState>();
    }
    return std::optional(learning::WordState{*stability, *difficulty, *last_day, *due_day, *grades, *lapses});
}

// Writes the word's log and memory from its merged grades: the log from its first line out of
// place on (all of it when `whole`), so that the log's own order stays the replay's (undo and the
// model's fit read it so).
Result<bool> replay_word(Connection& connection, std::int64_t word, std::int64_t word_id, const Model& model,
                         bool whole) {
    // word is the number in sync_word_ids and word_id the row in words; the two are easily mixed
    // up, being both integers. The result is false when the log already matched and nothing was
    // written. Callers must hold a Quiet, as deleting or inserting lines of grade_log would
    // otherwise be noted as undos and new grades.
    auto merged = merged_grades(connection, word);
    if (!merged) return std::move(merged).take_error();
    auto logged = logged_lines(connection, word_id);
    if (!logged) return std::move(logged).take_error();
    std::size_t kept = 0;
    if (!whole) {
        while (kept < logged->size() && kept < merged->size() && (*merged)[kept].local_id == (*logged)[kept].id) ++kept;
        if (kept == logged->size() && kept == merged->size()) return false;
    }
    std::optional<learning::WordState> before;
    if (kept < logged->size()) {
        // The log from the first grade out of place on: the memory before it is the one that
        // grade's line keeps for undo.
        if (kept > 0) {
            auto kept_before = memory_before(connection, (*logged)[kept].id);
            if (!kept_before) return std::move(kept_before).take_error();
            before = *kept_before;
            // Without that memory there is nothing to go on from, so the replay falls back to the
            // first grade. That costs more but ends in a state worked out from the grades alone.
            if (!before) kept = 0;
        }
    } else if (kept > 0) {
        // All logged lines are in place and the new grades come after them, the usual case. The
        // word's present memory is then the starting point, and a long log costs only as many
        // steps as there are new grades.
        auto now = memory_now(connection, word_id);
        if (!now) return std::move(now).take_error();
        before = *now;
    }
    // The lines from the first out of place on are written over where they stand, in their id
    // order, which leaves the log's indexes as they were; the rest are added after them. The
    // word's latest line, before the merge or after it, never comes to hold another grade: a
    // confirmation names it for undo as the latest of its word.
    std::size_t reusable = std::min(logged->size(), merged->size());
    if (reusable > kept && (*merged)[reusable - 1].local_id != (*logged)[reusable - 1].id) --reusable;
    // The surplus goes before anything is inserted, so that new lines follow the ones kept. Ids
    // rise along the log, which lets a single bound on the id take the whole tail of this word.
    if (reusable < logged->size()) {
        if (auto cleared = run(connection, "DELETE FROM grade_log WHERE word_id = ?1 AND id >= ?2", word_id,
                               (*logged)[reusable].id);
            !cleared) {
            return std::move(cleared).take_error();
        }
    }
    // grade_gone finds a grade by its line. If the grade taken back still named the line, undoing
    // the grade that stands there now would match both of them.
    if (reusable > kept) {
        // A grade taken back no longer names a line: the one it had may now hold another grade.
        if (auto freed = run(connection,
                             "UPDATE sync_grades SET local_id = NULL WHERE word = ?1 AND local_id >= ?2 AND EXISTS\n"
                             "    (SELECT 1 FROM sync_undos u WHERE u.computer = sync_grades.computer AND u.number = sync_grades.number)",
                             word, (*logged)[kept].id);
            !freed) {
            return std::move(freed).take_error();
        }
    }
    std::optional<std::string> before_at;
    // The time of the last grade kept, needed for last_graded_at_before on the next line written,
    // or for word_memory if no grade follows.
    if (kept > 0) {
        before_at = (*merged)[kept - 1].graded_at;
    }
    for (std::size_t i = kept; i < merged->size(); ++i) {
        const KnownGrade& known = (*merged)[i];
        // A grade from this book's own log is stored as it was found, so it is held to 1 to 4
        // before it becomes the model's type. The log line itself is written with the stored
        // number.
        const auto grade = static_cast<learning::Grade>(std::clamp<std::int64_t>(known.grade, 1, 4));
        // Each step starts from the memory the previous one left. The result depends on the
        // grades, their order, the retention and the weights, and on nothing else in the book, so
        // computers that agree on those come to the same memory.
        const auto step = learning::grade_step(before, grade, known.day, model.retention, model.weights);
        // Gives NULL for a first grade. memory_before looks for exactly that: a line without
        // stability_before has no earlier memory to give back.
        const auto field = [&](auto pick) { return before ? std::optional(pick(*before)) : std::nullopt; };
        const auto write = [&](const std::string& sql, std::int64_t id) {
            // One list of thirteen values serves all three statements: ?1 is the line, ?2 to ?12
            // its contents and ?13 the word. A column added to the log has to be numbered alike in
            // both updates and in the insert. The insert makes no use of ?1, which is why it is
            // handed a plain 0.
            return run(connection, sql, id, known.grade, known.graded_at, known.day, step.elapsed_days,
                       field([](const learning::WordState& s) { return s.stability; }),
                       field([](const learning::WordState& s) { return s.difficulty; }), before ? before_at : std::nullopt,
                       field([](const learning::WordState& s) { return s.last_day; }),
                       field([](const learning::WordState& s) { return s.due_day; }),
                       field([](const learning::WordState& s) { return s.grades; }),
                       field([](const learning::WordState& s) { return s.lapses; }), word_id);
        };
        std::int64_t log_id = 0;
        if (i < reusable) {
            // The day is set only where it changes: naming it would rewrite its index entry.
            const LoggedLine& line = (*logged)[i];
            log_id = line.id;
            auto written = write(line.day == known.day
                                     ? "UPDATE grade_log SET grade = ?2, graded_at = ?3, elapsed_days = ?5,\n"
                                       "    stability_before = ?6, difficulty_before = ?7, last_graded_at_before = ?8,\n"
                                       "    last_day_before = ?9, due_day_before = ?10, grades_before = ?11, lapses_before = ?12\n"
                                       "WHERE id = ?1 AND word_id = ?13 AND day = ?4"
                                     : "UPDATE grade_log SET grade = ?2, graded_at = ?3, day = ?4, elapsed_days = ?5,\n"
                                       "    stability_before = ?6, difficulty_before = ?7, last_graded_at_before = ?8,\n"
                                       "    last_day_before = ?9, due_day_before = ?10, grades_before = ?11, lapses_before = ?12\n"
                                       "WHERE id = ?1 AND word_id = ?13",
                                 line.id);
            if (!written) return std::move(written).take_error();
        } else {
            auto inserted = write(
                "INSERT INTO grade_log (word_id, grade, graded_at, day, elapsed_days, stability_before, difficulty_before,\n"
                "    last_graded_at_before, last_day_before, due_day_before, grades_before, lapses_before)\n"
                "VALUES (?13, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                std::int64_t{0});
            if (!inserted) return std::move(inserted).take_error();
            log_id = sqlite3_last_insert_rowid(connection.handle());
        }
        // Written only when the line has changed, which spares the index on local_id. A grade that
        // had no line yet counts as different here and is noted.
        if (known.local_id != log_id) {
            if (auto noted = run(connection, "UPDATE sync_grades SET local_id = ?3 WHERE computer = ?1 AND number = ?2",
                                 known.computer, known.number, log_id);
                !noted) {
                return std::move(noted).take_error();
            }
        }
        before = step.after;
        before_at = known.graded_at;
    }
    // No grade is left, for instance because the one grade was taken back on another computer. The
    // word then goes back to having no memory row, just as a word that was never graded.
    if (!before) {
        if (auto gone = run(connection, "DELETE FROM word_memory WHERE word_id = ?1", word_id); !gone) {
            return std::move(gone).take_error();
        }
        return true;
    }
    // The memory after the last merged grade. Some grade stands behind it, either one kept or one
    // replayed above, so before_at holds its time.
    const learning::WordState& now = *before;
    auto stored = run(connection,
                      "INSERT OR REPLACE INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day,\n"
                      "    grades, lapses) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                      word_id, now.stability, now.difficulty, *before_at, now.last_day, now.due_day, now.grades, now.lapses);
    if (!stored) return std::move(stored).take_error();
    return true;
}

// Every word in the book that has a place here, replayed with the model now in use.
Result<void> replay_all(Connection& connection) {
    auto model = model_in_use(connection);
    if (!model) return std::move(model).take_error();
    auto query = connection.prepare(
        "SELECT m.n, m.local_id FROM sync_word_ids m JOIN words w ON w.id = m.local_id\n"
        "WHERE EXISTS (SELECT 1 FROM sync_grades g WHERE g.word = m.n)");
    if (!query) return std::move(query).take_error();
    // The words are gathered before any is replayed, because a replay writes to sync_grades, which
    // this query reads. Changing a table under a running SELECT leaves it undefined in SQLite
    // which rows it still returns.
    std::vector<std::pair<std::int64_t, std::int64_t>> words;
    auto listed = each_row(*query, [&](const Statement& row) -> Result<void> {
        auto gid = row.integer(0);
        auto id = row.integer(1);
        if (!gid || !id) return fail("A word kept in step could not be read");
        words.emplace_back(std::move(*gid), *id);
        return {};
    });
    if (!listed) return listed;
    for (const auto& [gid, id] : words) {
        // The whole log is asked for even where the order is right: other weights or another
        // retention change the memory kept in the lines, which a comparison of line ids would not
        // notice.
        if (auto done = replay_word(connection, gid, id, *model, true); !done) return std::move(done).take_error();
    }
    return {};
}

// ---- noting this computer's own writes ----

struct Stamper {
    // The clock is taken by value and moves on in this copy with each tick. stamp_pending writes
    // it back once all notes are done, so a Stamper used elsewhere needs its clock stored as well.
    // The connection is held by reference and must outlive it.
    Stamper(Connection& connection_, std::string me_, Clock clock_, std::int64_t wall_now_ms_)
        : connection(connection_), me(std::move(me_)), clock(clock_), wall_now_ms(wall_now_ms_) {}

    Connection& connection;
    std::string me;
    Clock clock;
    std::int64_t wall_now_ms;
    // Set when the batch contains the 'initial' note that note_whole_book leaves. It affects the
    // preferences alone.
    bool initial = false;

    // Writes the change out and into the registers; nothing for a change of no fields.
    Result<void> emit(std::string_view kind, const std::string& gid, const Json& fields, const Stamp& stamp) {
        // All fields share one stamp but go into registers one by one, so another computer may
        // later win some of them and not the rest. The shared stamp is also what known_changes
        // uses to put them together into one change again.
        for (const auto& [field, value] : fields.items()) {
            auto merged = merge_register(connection, kind, gid, field, dump(value), stamp);
            if (!merged) return std::move(merged).take_error();
        }
        return run(connection,
                   "INSERT INTO sync_out (kind, gid, fields, wall_ms, counter, computer) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                   kind, gid, dump(fields), stamp.wall_ms, stamp.counter, stamp.computer);
    }

    // The fields whose value differs from the register's, or all of them for an entity gone.
    Result<void> emit_changed(std::string_view kind, const std::string& gid, const Json& now) {
        auto registers = registers_of(connection, kind, gid);
        if (!registers) return std::move(registers).take_error();
        // For an entity that is gone, equal values are no reason to leave a field out. A word
        // deleted and then added with the same text would otherwise show no difference, no field
        // would get a stamp later than the tombstone, and it would stay deleted. Preferences have
        // no tombstone and are compared as they are.
        const bool whole = kind != "preferences" && !alive(*registers);
        Json fields = Json::object();
        for (const auto& [field, value] : now.items()) {
            const std::string* was = value_of(*registers, field);
            if (whole || was == nullptr || *was != dump(value)) fields[field] = value;
        }
        // A row noted without a real difference costs no stamp and sends nothing. This is what
        // lets note_whole_book note all rows: those the registers already agree with drop out
        // here.
        if (fields.empty()) return {};
        return emit(kind, gid, fields, tick(clock, wall_now_ms, me));
    }

    // One row can have several identities, since topics of the same name from different computers
    // share a row. Sorting them keeps the answer the same from call to call.
    Result<std::vector<std::string>> gids_of(const char* table, std::int64_t local_id) {
        return texts_of(connection, std::string("SELECT gid FROM ") + table + " WHERE local_id = ?1 ORDER BY gid", local_id);
    }

    // A new identity made from the content, unless that one already names another row here
    // (a word added again after it went, a topic made under a name another one was renamed
    // from): then one of this computer's own.
    Result<std::string> new_gid(const char* table, std::string from_content, std::int64_t local_id) {
        // A topic gone may be made again under its name (its words went with it); a word gone
        // keeps its identity, so that one added again never takes back its grades.
        const bool word = std::string_view(table) == "sync_word_ids";
        // The two kinds ask different questions. For a word it is enough that registers exist
        // under the id and it is not already this row's; for a topic the id must be in use by
        // another row still in the book. A row with a value means the id is taken.
        auto taken = integer_of(
            connection,
            word ? "SELECT 1 FROM sync_registers r WHERE r.kind = 'word' AND r.gid = ?1\n"
                   "AND NOT EXISTS (SELECT 1 FROM sync_word_ids m WHERE m.gid = ?1 AND m.local_id = ?2) LIMIT 1"
                 : "SELECT 1 FROM sync_topic_ids m JOIN topics t ON t.id = m.local_id WHERE m.gid = ?1 AND m.local_id <> ?2",
            from_content, local_id);
        if (!taken) return std::move(taken).take_error();
        std::string gid = std::move(from_content);
        // The replacement mixes in this computer's id and the row, so two computers in the same
        // position do not hit on the same one. The first character is kept, as hex_id tells topics
        // and words apart by it.
        if (*taken) gid = hashed_id(gid[0], {"own", me, std::to_string(local_id), gid});
        // The row may exist already, with a number that grades refer to. The update changes
        // local_id and leaves the rest, where a REPLACE would give a word's row a new number and
        // cut its grades off.
        if (auto mapped = run(connection,
                              std::string("INSERT INTO ") + table +
                                  " (gid, local_id) VALUES (?1, ?2) ON CONFLICT (gid) DO UPDATE SET local_id = excluded.local_id",
                              gid, local_id);
            !mapped) {
            return std::move(mapped).take_error();
        }
        return gid;
    }

    Result<void> topic_row(std::int64_t local_id) {
        auto query = connection.cached(
            "SELECT t.topic, t.is_active, l.language FROM topics t LEFT JOIN topic_languages l ON l.topic_id = t.id\n"
            "WHERE t.id = ?1");
        if (!query) return std::move(query).take_error();
        if (auto bound = bind_all(**query, local_id); !bound) return bound;
        auto step = (*query)->step();
        if (!step) return std::move(step).take_error();
        // The row has gone since it was noted, so there is nothing to describe here; a deletion
        // leaves a note of its own.
        if (*step == Step::Done) return {};
        std::optional<std::string> name;
        std::optional<std::string> language;
        if (auto read = (*query)->read_optional_text(0, name); !read) return read;
        auto active = (*query)->integer(1);
        if (auto read = (*query)->read_optional_text(2, language); !read) return read;
        if (!name) return {};
        Json now = Json::object();
        now["name"] = *name;
        now["active"] = active && *active != 0;
        // No language is sent as null, not left out. A field left out says nothing to the others,
        // so a language cleared here would live on in their books.
        now["language"] = language ? Json(*language) : Json();
        (*query)->reset();
        auto gids = gids_of("sync_topic_ids", local_id);
        if (!gids) return std::move(gids).take_error();
        // The first time this topic is noted. A topic that came from another computer already has
        // its identity from write_topics and skips this.
        if (gids->empty()) {
            auto gid = new_gid("sync_topic_ids", topic_gid(*name), local_id);
            if (!gid) return std::move(gid).take_error();
            gids->push_back(std::move(*gid));
        }
        // All identities of the row get the change. If a rename reached one of two topics sharing
        // a row, the other would keep the old name and come back as a topic of its own.
        for (const std::string& gid : *gids) {
            if (auto done = emit_changed("topic", gid, now); !done) return done;
        }
        return {};
    }

    // Sends a tombstone for each identity of the row, then lets go of the row. The identities and
    // registers stay: the tombstone has to be there when an older edit arrives from another
    // computer, or that edit would bring the topic back.
    Result<void> topic_gone(std::int64_t local_id) {
        auto gids = gids_of("sync_topic_ids", local_id);
        if (!gids) return std::move(gids).take_error();
        for (const std::string& gid : *gids) {
            Json fields = Json::object();
            fields["deleted"] = true;
            if (auto done = emit("topic", gid, fields, tick(clock, wall_now_ms, me)); !done) return done;
        }
        return run(connection, "UPDATE sync_topic_ids SET local_id = NULL WHERE local_id = ?1", local_id);
    }

    // The identity the topic of this name has here; one made from the name when none has.
    Result<std::string> topic_of_name(const std::string& name) {
        auto gid = text_of(connection,
                           "SELECT m.gid FROM sync_topic_ids m JOIN topics t ON t.id = m.local_id WHERE t.topic = ?1\n"
                           "ORDER BY m.gid LIMIT 1",
                           name);
        if (!gid) return std::move(gid).take_error();
        // The mapped identity is preferred because it survives renames, while the one made from
        // the name would be a different id after a rename. Topics are stamped before words, so a
        // new topic of the same batch is already mapped when its words ask.
        if (*gid) return **gid;
        return topic_gid(name);
    }

    Result<void> word_row(std::int64_t local_id) {
        auto query = connection.cached(
            "SELECT w.word, w.meaning, w.topic, w.created_at, EXISTS (SELECT 1 FROM known_words k WHERE k.word_id = w.id)\n"
            "FROM words w WHERE w.id = ?1");
        if (!query) return std::move(query).take_error();
        if (auto bound = bind_all(**query, local_id); !bound) return bound;
        auto step = (*query)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) return {};
        std::optional<std::string> word;
        std::optional<std::string> meaning;
        std::optional<std::string> topic;
        std::optional<std::string> created;
        if (auto read = (*query)->read_optional_text(0, word); !read) return read;
        if (auto read = (*query)->read_optional_text(1, meaning); !read) return read;
        if (auto read = (*query)->read_optional_text(2, topic); !read) return read;
        if (auto read = (*query)->read_optional_text(3, created); !read) return read;
        auto known = (*query)->integer(4);
        (*query)->reset();
        // A word lacking its text, meaning or topic is not sent. write_word on the other side
        // needs all three before it puts a word into a book.
        if (!word || !meaning || !topic) return {};
        auto topic_id = topic_of_name(*topic);
        if (!topic_id) return std::move(topic_id).take_error();
        Json now = Json::object();
        now["topic"] = *topic_id;
        now["word"] = *word;
        now["meaning"] = *meaning;
        if (created) now["created_at"] = *created;
        // Whether a word is known lives in a table of its own here but travels as a field of the
        // word, which is why the triggers on known_words note the word's row.
        now["known"] = known && *known != 0;
        auto gids = gids_of("sync_word_ids", local_id);
        if (!gids) return std::move(gids).take_error();
        std::string gid;
        if (gids->empty()) {
            auto made = new_gid("sync_word_ids", word_gid(*topic, *word, *meaning), local_id);
            if (!made) return std::move(made).take_error();
            gid = std::move(*made);
        } else {
            gid = gids->front();
        }
        return emit_changed("word", gid, now);
    }

    // The tombstone goes out and the grades stay in sync_grades without their lines. They have to
    // let go of them: grade_row takes a line that some grade names as already noted, and would
    // pass over a new grade given that line's id. Should the word come back through write_word,
    // its log is built again from these grades.
    Result<void> word_gone(std::int64_t local_id) {
        auto gids = gids_of("sync_word_ids", local_id);
        if (!gids) return std::move(gids).take_error();
        for (const std::string& gid : *gids) {
            Json fields = Json::object();
            fields["deleted"] = true;
            if (auto done = emit("word", gid, fields, tick(clock, wall_now_ms, me)); !done) return done;
            if (auto done = run(connection,
                                "UPDATE sync_grades SET local_id = NULL WHERE word = (SELECT n FROM sync_word_ids WHERE gid = ?1)",
                                gid);
                !done) {
                return done;
            }
        }
        return run(connection, "UPDATE sync_word_ids SET local_id = NULL WHERE local_id = ?1", local_id);
    }

    // The words whose log must be written again in the merged order, as a grade of ours came
    // before another computer's in it.
    std::set<std::pair<std::int64_t, std::int64_t>> out_of_order;
    // This computer's number, asked for at the first grade and kept, so a batch of thousands of
    // grades looks it up once.
    std::optional<std::int64_t> my_number;

    Result<void> grade_row(std::int64_t local_id) {
        auto known = integer_of(connection, "SELECT 1 FROM sync_grades WHERE local_id = ?1", local_id);
        if (!known) return std::move(known).take_error();
        // The line already belongs to a grade known here. That is so for lines written by a
        // replay, including other computers' grades, and for lines noted again by note_whole_book;
        // without this check they would go out a second time as this computer's own.
        if (*known) return {};
        auto query = connection.cached(
            "SELECT m.gid, g.word_id, g.grade, g.graded_at, g.day, m.n FROM grade_log g JOIN sync_word_ids m\n"
            "ON m.local_id = g.word_id WHERE g.id = ?1");
        if (!query) return std::move(query).take_error();
        if (auto bound = bind_all(**query, local_id); !bound) return bound;
        auto step = (*query)->step();
        if (!step) return std::move(step).take_error();
        // No row means the line is gone or its word has no identity. The join is the reason words
        // are stamped before grades: the word of a new grade must be in sync_word_ids by now.
        if (*step == Step::Done) return {};
        auto word = (*query)->text(0);
        auto word_id = (*query)->integer(1);
        auto grade = (*query)->integer(2);
        auto at = (*query)->text(3);
        auto day = (*query)->integer(4);
        auto word_n = (*query)->integer(5);
        (*query)->reset();
        if (!word || !word_id || !grade || !at || !day || !word_n) return {};
        if (!my_number) {
            auto n = computer_number(connection, me);
            if (!n) return std::move(n).take_error();
            my_number = *n;
        }
        // The grade's number is the id its log line had when it was first noted. It stays the
        // grade's name for good, even after a replay moves the grade to another line.
        const std::string gid = me + ":" + std::to_string(local_id);
        const Stamp stamp = tick(clock, wall_now_ms, me);
        auto stored = run(connection,
                          "INSERT OR IGNORE INTO sync_grades (computer, number, word, grade, graded_at, day,\n"
                          "    wall_ms, counter, local_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                          *my_number, local_id, *word_n, *grade, *at, *day, stamp.wall_ms, stamp.counter, local_id);
        if (!stored) return stored;
        Json fields = Json::object();
        fields["word"] = *word;
        // Held to the range merge_change accepts; a number outside 1 to 4 would make other
        // computers skip the grade altogether.
        fields["grade"] = std::clamp<std::int64_t>(*grade, 1, 4);
        fields["graded_at"] = *at;
        fields["day"] = *day;
        if (auto written = run(connection,
                               "INSERT INTO sync_out (kind, gid, fields, wall_ms, counter, computer)\n"
                               "VALUES ('grade', ?1, ?2, ?3, ?4, ?5)",
                               gid, dump(fields), stamp.wall_ms, stamp.counter, stamp.computer);
            !written) {
            return written;
        }
        // Asks whether a grade not taken back sorts after this one, by the same keys as
        // merged_grades. Say this grade is from day 100 and one from another computer, day 101, is
        // already in the log: the new line stands last though it belongs earlier, so the word has
        // to be replayed.
        auto later = integer_of(connection,
                                "SELECT 1 FROM sync_grades g JOIN sync_computers c ON c.n = g.computer\n"
                                "WHERE g.word = ?1 AND NOT (g.computer = ?2 AND g.number = ?3)\n"
                                "AND (g.day, g.graded_at, c.id, g.number) > (?4, ?5, ?6, ?3)\n"
                                "AND NOT EXISTS (SELECT 1 FROM sync_undos u WHERE u.computer = g.computer AND u.number = g.number)",
                                *word_n, *my_number, local_id, *day, *at, me);
        if (!later) return std::move(later).take_error();
        if (*later) out_of_order.emplace(*word_n, *word_id);
        return {};
    }

    Result<void> grade_gone(std::int64_t local_id) {
        auto gid = text_of(connection,
                           "SELECT c.id || ':' || g.number FROM sync_grades g JOIN sync_computers c ON c.n = g.computer\n"
                           "WHERE g.local_id = ?1",
                           local_id);
        if (!gid) return std::move(gid).take_error();
        // The line was never stamped as a grade. A grade given and taken back between two runs
        // ends up here, as both notes fold into one that says gone, and nothing is sent about
        // either.
        if (!*gid) return {};
        auto by = computer_number(connection, me);
        if (!by) return std::move(by).take_error();
        const Stamp stamp = tick(clock, wall_now_ms, me);
        // The undo is filed under the grade's own computer and number and names the one taking it
        // back separately. A learner can thus undo here a grade that was given on another
        // computer.
        if (auto undone = run(connection,
                              "INSERT OR IGNORE INTO sync_undos (computer, number, wall_ms, counter, by_computer)\n"
                              "SELECT computer, number, ?2, ?3, ?4 FROM sync_grades WHERE local_id = ?1",
                              local_id, stamp.wall_ms, stamp.counter, *by);
            !undone) {
            return undone;
        }
        if (auto done = run(connection, "UPDATE sync_grades SET local_id = NULL WHERE local_id = ?1", local_id); !done) {
            return done;
        }
        // An undo carries no fields: the id says which grade is meant and the stamp says who took
        // it back and when.
        return run(connection,
                   "INSERT INTO sync_out (kind, gid, fields, wall_ms, counter, computer) VALUES ('undo', ?1, '{}', ?2, ?3, ?4)",
                   **gid, stamp.wall_ms, stamp.counter, stamp.computer);
    }

    bool retention_changed = false;

    Result<void> preferences() {
        Json now = Json::object();
        auto review = connection.cached("SELECT retention, spaced, quiz FROM review_preferences WHERE id = 1");
        if (!review) return std::move(review).take_error();
        auto step = (*review)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Row) {
            auto retention = (*review)->real(0);
            auto spaced = (*review)->integer(1);
            auto quiz = (*review)->integer(2);
            if (retention) now["retention"] = *retention;
            if (spaced) now["spaced"] = *spaced != 0;
            if (quiz) now["quiz"] = *quiz != 0;
        }
        (*review)->reset();
        // The steps are sent only once a row for them exists. Otherwise the values read in its
        // place would go out as if the learner had chosen them.
        auto chosen = integer_of(connection, "SELECT 1 FROM relearning_preferences WHERE id = 1");
        if (!chosen) return std::move(chosen).take_error();
        if (*chosen) {
            auto steps = read_relearning_steps(connection);
            if (!steps) return std::move(steps).take_error();
            now["relearning_steps"] = Json(*steps);
        }
        auto weights = stored_weights(connection);
        if (!weights) return std::move(weights).take_error();
        // Weights that were not fitted are sent as null, which write_preferences turns into
        // deleting the stored ones. A return to the defaults therefore reaches the other computers
        // too.
        now["weights"] = weights->fitted ? Json(weights->weights) : Json();
        now["weights_reviews"] = weights->fitted ? weights->reviews : 0;
        if (initial) {
            // A book's first record leaves out what it never chose, so that a computer joining
            // late does not put the defaults over the learner's choices made elsewhere.
            const Json defaults = {{"retention", 0.9},          {"spaced", false}, {"quiz", false},
                                   {"relearning_steps", Json(default_relearning_steps)},
                                   {"weights", Json()},          {"weights_reviews", 0}};
            // With a retention of 0.9 the field is dropped and the register stays empty, so a
            // value set on another computer stands. With 0.85 the field remains, gets a stamp and
            // competes with the others as a choice.
            for (const auto& [field, value] : defaults.items()) {
                if (now.contains(field) && now[field] == value) now.erase(field);
            }
        }
        // The registers have to be read before emit_changed below, which writes the new retention
        // into them; after that the difference could no longer be seen.
        auto registers = registers_of(connection, "preferences", learner);
        if (!registers) return std::move(registers).take_error();
        const std::string* was = value_of(*registers, "retention");
        if (!initial && now.contains("retention") && (was == nullptr || *was != dump(now["retention"]))) {
            // Due days depend on the retention, so stamp_pending answers this by replaying all
            // graded words. The first record does not ask for it.
            retention_changed = true;
        }
        return emit_changed("preferences", learner, now);
    }
};

// Turns the outbox's notes into stamped changes, in one pass: topics before the words that name
// them, words before their grades.
// At most `most_notes` of them at a time when given (oldest first), so that turning keeping in
// step on for a large book never holds the book for long at once.
Result<void> stamp_pending(Connection& connection, std::int64_t wall_now_ms,
                           std::optional<std::size_t> most_notes = std::nullopt) {
    auto any = integer_of(connection, "SELECT 1 FROM sync_outbox LIMIT 1");
    if (!any) return std::move(any).take_error();
    // Leaving here when nothing is noted comes before the identity is asked for. A book in which
    // keeping in step was never set up has no identity, and own_computer would fail for it.
    if (!*any) return {};
    auto me = own_computer(connection);
    if (!me) return std::move(me).take_error();
    auto clock = read_clock(connection);
    if (!clock) return std::move(clock).take_error();
    Stamper stamper(connection, *me, *clock, wall_now_ms);

    // Per kind, each row once, in the order first noted; a row noted gone is gone.
    struct Noted {
        std::vector<std::int64_t> order;
        std::map<std::int64_t, bool> gone;
    };
    std::map<std::string, Noted, std::less<>> noted;
    bool initial = false;
    std::int64_t last_seq = 0;
    {
        auto query = connection.prepare("SELECT seq, kind, local_id, op FROM sync_outbox ORDER BY seq LIMIT ?1");
        if (!query) return std::move(query).take_error();
        // A LIMIT of -1 means no limit in SQLite. When a limit does cut the list,
        // note_whole_book's order helps: topics, then words, then grades, so a grade's word is in
        // the same batch or an earlier one.
        const auto most = most_notes ? static_cast<std::int64_t>(std::min<std::size_t>(*most_notes, INT64_MAX)) : -1;
        if (auto bound = bind_all(*query, most); !bound) return bound;
        auto listed = each_row(*query, [&](const Statement& row) -> Result<void> {
            auto seq = row.integer(0);
            auto kind = row.text(1);
            auto id = row.integer(2);
            auto op = row.text(3);
            if (!seq || !kind || !id || !op) return fail("The outbox could not be read");
            last_seq = *seq;
            Noted& of_kind = noted[*kind];
            // A second note of the same row finds the first entry and adds nothing to the order.
            // Ten edits of one word become one look at its row and at most one change.
            const auto [at, added] = of_kind.gone.emplace(*id, false);
            if (added) of_kind.order.push_back(*id);
            if (*op == "delete") at->second = true;
            if (*op == "initial") initial = true;
            return {};
        });
        if (!listed) return listed;
    }
    // Goes through the notes of one kind. Calling it for topics, words and grades in turn sets
    // that order whatever the order of the notes, and the later kinds need the identities the
    // earlier ones make.
    const auto each = [&](std::string_view kind, auto&& on_row, auto&& on_gone) -> Result<void> {
        const auto found = noted.find(kind);
        if (found == noted.end()) return {};
        for (const std::int64_t id : found->second.order) {
            auto done = found->second.gone[id] ? on_gone(id) : on_row(id);
            if (!done) return done;
        }
        return {};
    };
    if (auto done = each("topic", [&](std::int64_t id) { return stamper.topic_row(id); },
                         [&](std::int64_t id) { return stamper.topic_gone(id); });
        !done) {
        return done;
    }
    if (auto done = each("word", [&](std::int64_t id) { return stamper.word_row(id); },
                         [&](std::int64_t id) { return stamper.word_gone(id); });
        !done) {
        return done;
    }
    if (auto done = each("grade", [&](std::int64_t id) { return stamper.grade_row(id); },
                         [&](std::int64_t id) { return stamper.grade_gone(id); });
        !done) {
        return done;
    }
    if (noted.count("preferences") > 0) {
        stamper.initial = initial;
        if (auto done = stamper.preferences(); !done) return done;
    }
    // Clears up to the last note read, so the notes a limit left out stay for the next call.
    if (auto cleared = run(connection, "DELETE FROM sync_outbox WHERE seq <= ?1", last_seq); !cleared) return cleared;
    if (auto kept = write_clock(connection, stamper.clock); !kept) return kept;

    if (stamper.out_of_order.empty() && !stamper.retention_changed) return {};
    // The replays write to grade_log, whose triggers would put notes right back into the outbox
    // just emptied.
    auto quiet = Quiet::begin(connection);
    if (!quiet) return std::move(quiet).take_error();
    // Replaying the whole book takes in the words out of order too, as each of them has a grade,
    // so the two cases need not both run.
    if (stamper.retention_changed) {
        if (auto done = replay_all(connection); !done) return done;
    } else {
        auto model = model_in_use(connection);
        if (!model) return std::move(model).take_error();
        for (const auto& [gid, id] : stamper.out_of_order) {
            if (auto done = replay_word(connection, gid, id, *model, true); !done) return std::move(done).take_error();
        }
    }
    return quiet->end();
}

// Notes every row of the book, and what went while keeping in step was off, as if just written.
Result<void> note_whole_book(Connection& connection) {
    // The order of the statements is the order in which a limited stamp_pending works through
    // them. A grade is noted as taken back only if its word is still in the book; the grades of a
    // deleted word went with it and are not undos. Rows already known are noted as well, and
    // emit_changed and grade_row let them drop out.
    return connection.execute_batch(
        "INSERT INTO sync_outbox (kind, local_id, op) SELECT 'topic', id, 'row' FROM topics ORDER BY id;\n"
        "INSERT INTO sync_outbox (kind, local_id, op) SELECT 'topic', local_id, 'delete' FROM sync_topic_ids\n"
        "    WHERE local_id IS NOT NULL AND local_id NOT IN (SELECT id FROM topics);\n"
        "INSERT INTO sync_outbox (kind, local_id, op) SELECT 'word', id, 'row' FROM words ORDER BY id;\n"
        "INSERT INTO sync_outbox (kind, local_id, op) SELECT 'word', local_id, 'delete' FROM sync_word_ids\n"
        "    WHERE local_id IS NOT NULL AND local_id NOT IN (SELECT id FROM words);\n"
        "INSERT INTO sync_outbox (kind, local_id, op) SELECT 'grade', id, 'row' FROM grade_log ORDER BY id;\n"
        "INSERT INTO sync_outbox (kind, local_id, op) SELECT 'grade', g.local_id, 'delete' FROM sync_grades g\n"
        "    JOIN sync_word_ids m ON m.n = g.word JOIN words w ON w.id = m.local_id\n"
        "    WHERE g.local_id IS NOT NULL AND g.local_id NOT IN (SELECT id FROM grade_log);\n"
        "INSERT INTO sync_outbox (kind, local_id, op) VALUES ('preferences', 1, 'initial');");
}

// ---- another computer's changes ----

bool text_ok(const Json& value, std::size_t most_bytes, bool may_be_empty = false) {
    // The limit counts bytes, not letters, and invalid UTF-8 is refused, so dump will not have to
    // replace anything in a value that gets into the registers.
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return (may_be_empty || !text.empty()) && text.size() <= most_bytes && is_valid_utf8(text);
}

bool integer_in(const Json& value, std::int64_t low, std::int64_t high) {
    if (!value.is_number_integer()) return false;
    // An unsigned value is compared before it is read as signed, since 18446744073709551615 would
    // come out as -1. The cast requires that high is not negative, which holds for the bounds used
    // here.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) return false;
    const auto number = value.get<std::int64_t>();
    return number >= low && number <= high;
}

// Whether a known field holds a value of its shape; unknown fields (a newer version's) are left
// out of the merge but do not make the change unreadable.
enum class FieldCheck { Fits, Unknown, Wrong };

FieldCheck check_field(std::string_view kind, std::string_view field, const Json& value) {
    const auto fits = [](bool ok) { return ok ? FieldCheck::Fits : FieldCheck::Wrong; };
    // A tombstone must say true. alive goes by its stamp and does not look at the value, so a
    // "deleted": false would delete all the same; it is refused instead. Preferences cannot be
    // deleted, and the field counts as unknown there.
    if (field == "deleted" && kind != "preferences") return fits(value.is_boolean() && value.get<bool>());
    if (kind == "topic") {
        if (field == "name") return fits(text_ok(value, most_text_bytes));
        if (field == "active") return fits(value.is_boolean());
        if (field == "language") return fits(value.is_null() || text_ok(value, most_language_bytes));
    } else if (kind == "word") {
        // A word names its topic by identity, not by name, so renaming the topic leaves its words'
        // registers as they are.
        if (field == "topic") return fits(value.is_string() && hex_id(value.get_ref<const std::string&>(), 't'));
        if (field == "word" || field == "meaning") return fits(text_ok(value, most_text_bytes));
        if (field == "created_at") return fits(text_ok(value, most_time_bytes));
        if (field == "known") return fits(value.is_boolean());
    } else if (kind == "preferences") {
        if (field == "retention") {
            return fits(value.is_number() && value.get<double>() >= 0.70 && value.get<double>() <= 0.97);
        }
        if (field == "spaced" || field == "quiz") return fits(value.is_boolean());
        if (field == "relearning_steps") {
            if (!value.is_array() || value.size() > max_relearning_steps) return FieldCheck::Wrong;
            return fits(std::all_of(value.begin(), value.end(),
                                    [](const Json& step) { return integer_in(step, 1, max_relearning_step); }));
        }
        if (field == "weights") {
            if (value.is_null()) return FieldCheck::Fits;
            // The number of weights must be that of the model in this program. A list of another
            // length cannot be used here, so the whole change is refused and not cut or padded.
            if (!value.is_array() || value.size() != learning::default_weights.size()) return FieldCheck::Wrong;
            learning::Weights weights{};
            for (std::size_t i = 0; i < weights.size(); ++i) {
                if (!value[i].is_number()) return FieldCheck::Wrong;
                weights[i] = value[i].get<double>();
            }
            return fits(!learning::weights_problem(weights));
        }
        if (field == "weights_reviews") return fits(integer_in(value, 0, std::int64_t{1} << 40));
    }
    return FieldCheck::Unknown;
}

struct Touched {
    // Gathers what a batch has changed, so that each topic, word and log is rewritten once after
    // the merge and not once per change. Words stand here by id when their fields changed and by
    // number when their grades did; model means that all memories have to be worked out again.
    Numbers numbers;
    std::set<std::string> topics;
    std::set<std::string> words;
    std::set<std::int64_t> graded_words;
    bool preferences = false;
    bool model = false;
};

// One change into the registers; false when it cannot be read.
Result<bool> merge_change(Connection& connection, const Change& change, std::int64_t wall_now_ms, Touched& touched) {
    const Stamp& stamp = change.stamp;
    // These checks come before anything is written. A refused change is counted as skipped by
    // apply_changes and does not reach observe, so its stamp cannot move this book's clock.
    if (!computer_name_ok(stamp.computer) || stamp.wall_ms < 0 || stamp.wall_ms > wall_now_ms + most_ahead_ms ||
        stamp.counter < 0 || stamp.counter > most_counter || !change.fields.is_object()) {
        return false;
    }
    const std::string& kind = change.kind;
    if (kind == "grade") {
        const auto parts = grade_parts(change.id);
        // A grade has to come from the computer its id names. An undo is not held to this, as any
        // computer may take back a grade given on another.
        if (!parts || parts->first != stamp.computer) return false;
        const Json& fields = change.fields;
        const auto word = fields.find("word");
        const auto grade = fields.find("grade");
        const auto at = fields.find("graded_at");
        const auto day = fields.find("day");
        if (word == fields.end() || grade == fields.end() || at == fields.end() || day == fields.end()) return false;
        if (!word->is_string() || !hex_id(word->get_ref<const std::string&>(), 'w') || !integer_in(*grade, 1, 4) ||
            !text_ok(*at, most_time_bytes) || !integer_in(*day, 0, most_day)) {
            return false;
        }
        auto computer = touched.numbers.computer(connection, parts->first);
        if (!computer) return std::move(computer).take_error();
        auto word_n = touched.numbers.word(connection, word->get_ref<const std::string&>());
        if (!word_n) return std::move(word_n).take_error();
        // A grade is not edited once it is stored: the same computer and number arriving again is
        // ignored. The count below is then 0, and the word is not replayed for a grade it already
        // has.
        auto stored = run(connection,
                          "INSERT OR IGNORE INTO sync_grades (computer, number, word, grade, graded_at, day, wall_ms, counter)\n"
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                          *computer, parts->second, *word_n, grade->get<std::int64_t>(), at->get_ref<const std::string&>(),
                          day->get<std::int64_t>(), stamp.wall_ms, stamp.counter);
        if (!stored) return std::move(stored).take_error();
        if (connection.changes() > 0) touched.graded_words.insert(*word_n);
        return true;
    }
    if (kind == "undo") {
        const auto parts = grade_parts(change.id);
        if (!parts) return false;
        auto computer = touched.numbers.computer(connection, parts->first);
        if (!computer) return std::move(computer).take_error();
        auto by = touched.numbers.computer(connection, stamp.computer);
        if (!by) return std::move(by).take_error();
        auto stored = run(connection,
                          "INSERT OR IGNORE INTO sync_undos (computer, number, wall_ms, counter, by_computer)\n"
                          "VALUES (?1, ?2, ?3, ?4, ?5)",
                          *computer, parts->second, stamp.wall_ms, stamp.counter, *by);
        if (!stored) return std::move(stored).take_error();
        if (connection.changes() == 0) return true;
        // The undo may arrive before its grade. It is stored all the same and no word is found for
        // it yet; when the grade comes, merged_grades leaves it out from the start. Either order
        // of arrival ends in the same log.
        auto word = integer_of(connection, "SELECT word FROM sync_grades WHERE computer = ?1 AND number = ?2", *computer,
                               parts->second);
        if (!word) return std::move(word).take_error();
        if (*word) touched.graded_words.insert(**word);
        return true;
    }
    const bool topic = kind == "topic";
    const bool word = kind == "word";
    const bool preferences = kind == "preferences";
    if (!(topic && hex_id(change.id, 't')) && !(word && hex_id(change.id, 'w')) && !(preferences && change.id == learner)) {
        return false;
    }
    // All fields are checked before the first is merged, so a change with one wrong value leaves
    // no half of itself behind. Values are dumped again here, which brings another program's way
    // of writing JSON to the one text form the registers are compared in.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [field, value] : change.fields.items()) {
        const FieldCheck check = check_field(kind, field, value);
        if (check == FieldCheck::Wrong) return false;
        if (check == FieldCheck::Fits) fields.emplace_back(field, dump(value));
    }
    for (const auto& [field, value] : fields) {
        auto merged = merge_register(connection, kind, change.id, field, value, stamp);
        if (!merged) return std::move(merged).take_error();
        // The stored field is later than this one. Nothing is marked, so an old change read again
        // causes no rewriting.
        if (!*merged) continue;
        if (topic) touched.topics.insert(change.id);
        if (word) touched.words.insert(change.id);
        if (preferences) {
            touched.preferences = true;
            // These two decide how memories are calculated. The number of reviews behind the
            // weights is only kept beside them and needs no replay.
            if (field == "weights" || field == "retention") touched.model = true;
        }
    }
    return true;
}

struct TopicState {
    bool alive = false;
    std::optional<std::string> name;
    Registers registers;
};

Result<TopicState> topic_state(Connection& connection, const std::string& gid) {
    auto registers = registers_of(connection, "topic", gid);
    if (!registers) return std::move(registers).take_error();
    TopicState state;
    state.alive = alive(*registers);
    const Json name = parsed(value_of(*registers, "name"));
    if (name.is_string()) state.name = name.get<std::string>();
    // A topic whose name has not arrived, say because only its active field is here, cannot be a
    // row yet. It is treated as not living until the name comes.
    if (!state.name) state.alive = false;
    state.registers = std::move(*registers);
    return state;
}

// The name the topic's row has now, which may still be the old one while a rename is being merged.
// Nothing comes back for a topic without a row in the book.
Result<std::optional<std::string>> local_topic_name(Connection& connection, const std::string& gid) {
    return text_of(connection, "SELECT t.topic FROM sync_topic_ids m JOIN topics t ON t.id = m.local_id WHERE m.gid = ?1",
                   gid);
}

// The live topics going by this name.
Result<std::vector<std::string>> live_topics_named(Connection& connection, const std::string& name) {
    // The name is looked up in its dumped form, which is how registers hold it. A match does not
    // yet mean the topic lives, since its tombstone is a register of its own, so each one found is
    // checked.
    auto named = texts_of(connection,
                          "SELECT gid FROM sync_registers WHERE kind = 'topic' AND field = 'name' AND value = ?1 ORDER BY gid",
                          dump(Json(name)));
    if (!named) return std::move(named).take_error();
    std::vector<std::string> live;
    for (std::string& gid : *named) {
        auto state = topic_state(connection, gid);
        if (!state) return std::move(state).take_error();
        if (state->alive) live.push_back(std::move(gid));
    }
    return live;
}

// Writes the book's topics from the registers of those touched: one row per name that a live
// topic goes by, switched and spoken as the latest writer among them says.
Result<bool> write_topics(Connection& connection, const std::set<std::string>& touched) {
    if (touched.empty()) return false;
    // Collects the names before and after. If topic T goes from "Tiere" to "Animals", T's row
    // gives "Tiere" and its register gives "Animals"; live then holds "Animals" with T and "Tiere"
    // with nobody. Both are needed, one to be written and the other to be cleared away.
    std::set<std::string> names;
    for (const std::string& gid : touched) {
        auto old_name = local_topic_name(connection, gid);
        if (!old_name) return std::move(old_name).take_error();
        if (*old_name) names.insert(**old_name);
        auto state = topic_state(connection, gid);
        if (!state) return std::move(state).take_error();
        if (state->alive) names.insert(*state->name);
    }
    std::map<std::string, std::vector<std::string>> live;
    for (const std::string& name : names) {
        auto gids = live_topics_named(connection, name);
        if (!gids) return std::move(gids).take_error();
        live[name] = std::move(*gids);
    }
    bool changed = false;
    // Names that stay first, so that a renamed topic keeps its row (and its row id) on its way.
    for (const auto& [name, gids] : live) {
        if (gids.empty()) continue;
        auto row = integer_of(connection, "SELECT id FROM topics WHERE topic = ?1", name);
        if (!row) return std::move(row).take_error();
        std::optional<std::int64_t> id = *row;
        if (!id) {
            for (const std::string& gid : gids) {
                auto from = text_of(connection,
                                    "SELECT t.topic FROM sync_topic_ids m JOIN topics t ON t.id = m.local_id WHERE m.gid = ?1",
                                    gid);
                if (!from) return std::move(from).take_error();
                if (!*from) continue;
                const auto left = live.find(**from);
                // The old row may be taken over only if no living topic still goes by its name. In
                // the example "Tiere" has nobody left, so its row is renamed; if another topic
                // were still called that, the row would stay with it and a new one would be made.
                if (left == live.end() || !left->second.empty()) continue;
                auto old = integer_of(connection, "SELECT local_id FROM sync_topic_ids WHERE gid = ?1", gid);
                if (!old) return std::move(old).take_error();
                if (auto renamed = run(connection, "UPDATE topics SET topic = ?2 WHERE id = ?1", **old, name); !renamed) {
                    return std::move(renamed).take_error();
                }
                // Words refer to their topic by its name, so they have to move with the row, or
                // they would be left under a name that no topic has.
                if (auto moved = run(connection, "UPDATE words SET topic = ?2 WHERE topic = ?1", **from, name); !moved) {
                    return std::move(moved).take_error();
                }
                id = *old;
                break;
            }
        }
        if (!id) {
            // A new row starts switched off; the register of the active field, read just below,
            // decides whether it stays so.
            if (auto made = run(connection, "INSERT INTO topics (topic, is_active) VALUES (?1, 0)", name); !made) {
                return std::move(made).take_error();
            }
            id = sqlite3_last_insert_rowid(connection.handle());
        }
        // The latest writer of each field among the topics of this name.
        std::optional<Register> active;
        std::optional<Register> language;
        for (const std::string& gid : gids) {
            auto registers = registers_of(connection, "topic", gid);
            if (!registers) return std::move(registers).take_error();
            // Each field is settled on its own. Of two topics sharing this name, one may have been
            // switched on last and the other given its language last, and the row takes the later
            // of each.
            for (auto [field, latest] : {std::pair{"active", &active}, std::pair{"language", &language}}) {
                const auto found = registers->find(field);
                if (found != registers->end() && (!*latest || (*latest)->stamp < found->second.stamp)) *latest = found->second;
            }
            // Several identities may point to the same row from here on. topic_row sends later
            // edits of the row under all of them.
            if (auto mapped = run(connection, "INSERT OR REPLACE INTO sync_topic_ids (gid, local_id) VALUES (?1, ?2)", gid, *id);
                !mapped) {
                return std::move(mapped).take_error();
            }
        }
        const Json on = active ? Json::parse(active->value, nullptr, false) : Json(false);
        // The IS NOT condition leaves the row unwritten when it already has this value, and also
        // covers a NULL, which <> would pass over.
        if (auto set = run(connection, "UPDATE topics SET is_active = ?2 WHERE id = ?1 AND is_active IS NOT ?2", *id,
                           std::int64_t{on.is_boolean() && on.get<bool>() ? 1 : 0});
            !set) {
            return std::move(set).take_error();
        }
        const Json spoken = language ? Json::parse(language->value, nullptr, false) : Json();
        auto said = spoken.is_string()
                        ? run(connection, "INSERT OR REPLACE INTO topic_languages (topic_id, language) VALUES (?1, ?2)", *id,
                              spoken.get<std::string>())
                        : run(connection, "DELETE FROM topic_languages WHERE topic_id = ?1", *id);
        if (!said) return std::move(said).take_error();
        changed = true;
    }
    // Runs after the renames. A row that was taken over no longer bears the old name, so it is not
    // found here, and what is left under a name without a living topic is deleted. The words of
    // such a topic are dealt with by write_word, which finds no topic name for them.
    for (const auto& [name, gids] : live) {
        if (!gids.empty()) continue;
        auto row = integer_of(connection, "SELECT id FROM topics WHERE topic = ?1", name);
        if (!row) return std::move(row).take_error();
        if (!*row) continue;
        if (auto gone = run(connection, "DELETE FROM topics WHERE id = ?1", **row); !gone) return std::move(gone).take_error();
        if (auto unmapped = run(connection, "UPDATE sync_topic_ids SET local_id = NULL WHERE local_id = ?1", **row); !unmapped) {
            return std::move(unmapped).take_error();
        }
        changed = true;
    }
    return changed;
}

// Writes one word from its registers: in the book while it lives and its topic does, out of it
// (its grades kept here) while not. Whether it was added to the book now.
Result<bool> write_word(Connection& connection, const std::string& gid, bool& changed) {
    // write_topics must have run before this: the word's topic is an identity in the registers and
    // becomes a name through the topic's row.
    auto registers = registers_of(connection, "word", gid);
    if (!registers) return std::move(registers).take_error();
    const Json topic = parsed(value_of(*registers, "topic"));
    const Json word = parsed(value_of(*registers, "word"));
    const Json meaning = parsed(value_of(*registers, "meaning"));
    std::optional<std::string> topic_name;
    if (topic.is_string()) {
        auto name = local_topic_name(connection, topic.get<std::string>());
        if (!name) return std::move(name).take_error();
        topic_name = *name;
    }
    const bool belongs = alive(*registers) && topic_name && word.is_string() && meaning.is_string();
    auto mapped = integer_of(connection,
                             "SELECT m.local_id FROM sync_word_ids m JOIN words w ON w.id = m.local_id WHERE m.gid = ?1", gid);
    if (!mapped) return std::move(mapped).take_error();
    // The word stays out for several reasons: it was deleted, its topic has no row, or a field has
    // not arrived. Its registers are left as they are, so if the topic comes back the word is
    // added again from them. If it had no row there is nothing to do.
    if (!belongs) {
        if (!*mapped) return false;
        if (auto gone = run(connection, "DELETE FROM words WHERE id = ?1", **mapped); !gone) return std::move(gone).take_error();
        if (auto done = run(connection, "UPDATE sync_word_ids SET local_id = NULL WHERE gid = ?1", gid); !done) {
            return std::move(done).take_error();
        }
        if (auto done = run(connection,
                            "UPDATE sync_grades SET local_id = NULL WHERE word = (SELECT n FROM sync_word_ids WHERE gid = ?1)",
                            gid);
            !done) {
            return std::move(done).take_error();
        }
        changed = true;
        return false;
    }
    const std::string& text = word.get_ref<const std::string&>();
    const std::string& means = meaning.get_ref<const std::string&>();
    std::int64_t id = 0;
    bool added = false;
    if (*mapped) {
        id = **mapped;
        // The update is held back unless something differs, so the count below tells a real edit
        // from a repeat. The columns are compared with IS NOT, which also works when one is NULL.
        if (auto edited = run(connection,
                              "UPDATE words SET word = ?2, meaning = ?3, topic = ?4 WHERE id = ?1\n"
                              "AND (word IS NOT ?2 OR meaning IS NOT ?3 OR topic IS NOT ?4)",
                              id, text, means, *topic_name);
            !edited) {
            return std::move(edited).take_error();
        }
        if (connection.changes() > 0) changed = true;
    } else {
        // The time of making is used for a new row and not for an existing one. If none came with
        // the word, the present time is put in.
        const Json created = parsed(value_of(*registers, "created_at"));
        auto made = run(connection,
                        "INSERT INTO words (word, meaning, topic, created_at) VALUES (?1, ?2, ?3, coalesce(?4, CURRENT_TIMESTAMP))",
                        text, means, *topic_name,
                        created.is_string() ? std::optional(created.get<std::string>()) : std::nullopt);
        if (!made) return std::move(made).take_error();
        id = sqlite3_last_insert_rowid(connection.handle());
        // The word may have a row already, made by word_number when a grade came first. Updating
        // it keeps its number; INSERT OR REPLACE would give it a new one, and the grades stored
        // under the old number would no longer find their word.
        if (auto done = run(connection,
                            "INSERT INTO sync_word_ids (gid, local_id) VALUES (?1, ?2)\n"
                            "ON CONFLICT (gid) DO UPDATE SET local_id = excluded.local_id",
                            gid, id);
            !done) {
            return std::move(done).take_error();
        }
        added = true;
        changed = true;
    }
    const Json known = parsed(value_of(*registers, "known"));
    const bool is_known = known.is_boolean() && known.get<bool>();
    auto set = run(connection,
                   is_known ? "INSERT OR IGNORE INTO known_words (word_id) VALUES (?1)" : "DELETE FROM known_words WHERE word_id = ?1",
                   id);
    if (!set) return std::move(set).take_error();
    if (connection.changes() > 0) changed = true;
    // True tells apply_changes to replay the word, as its grades may have been waiting in
    // sync_grades while it had no row.
    return added;
}

Result<bool> write_preferences(Connection& connection) {
    auto registers = registers_of(connection, "preferences", learner);
    if (!registers) return std::move(registers).take_error();
    // Writes the settled value of each register, not just the ones this batch changed. Writing a
    // value again has no effect, and this way nothing has to be passed on about which field won.
    for (const auto& [field, column] : {std::pair{"retention", "retention"}, std::pair{"spaced", "spaced"},
                                        std::pair{"quiz", "quiz"}}) {
        const Json value = parsed(value_of(*registers, field));
        // No computer has chosen this value yet, so what the book has stays.
        if (value.is_null()) continue;
        const std::string sql = std::string("UPDATE review_preferences SET ") + column + " = ?1 WHERE id = 1";
        auto set = value.is_boolean() ? run(connection, sql, std::int64_t{value.get<bool>() ? 1 : 0})
                                      : run(connection, sql, value.get<double>());
        if (!set) return std::move(set).take_error();
    }
    const Json steps = parsed(value_of(*registers, "relearning_steps"));
    if (steps.is_array()) {
        if (auto set = run(connection, "INSERT OR REPLACE INTO relearning_preferences (id, steps) VALUES (1, ?1)", dump(steps));
            !set) {
            return std::move(set).take_error();
        }
        // As setting them here does: a word past the last step is done relearning.
        if (auto trim = run(connection, "DELETE FROM relearning WHERE step >= ?1", static_cast<std::int64_t>(steps.size()));
            !trim) {
            return std::move(trim).take_error();
        }
    }
    // A missing register and a null one differ here. Missing means no computer has said anything
    // about weights, and the stored ones stay; null means someone went back to the defaults, and
    // the stored ones are deleted.
    if (value_of(*registers, "weights") != nullptr) {
        const Json weights = parsed(value_of(*registers, "weights"));
        const Json reviews = parsed(value_of(*registers, "weights_reviews"));
        auto set = weights.is_array()
                       ? run(connection,
                             "INSERT OR REPLACE INTO memory_weights (id, weights, fitted_at, reviews) VALUES (1, ?1, "
                             "CURRENT_TIMESTAMP, ?2)",
                             dump(weights), reviews.is_number_integer() ? reviews.get<std::int64_t>() : std::int64_t{0})
                       : run(connection, "DELETE FROM memory_weights");
        if (!set) return std::move(set).take_error();
    }
    return true;
}

// What the book knows, as changes with the stamps they came with: every computer's, or one's.
// Each row that `sql` gives of one computer's registers (or of every computer's, given none).
template <class Read>
Result<void> each_known(Connection& connection, const char* sql, const std::optional<std::string>& only, Read&& read) {
    // An empty only is bound as NULL, which makes the first half of each query's WHERE true, so
    // all computers' rows come. The SQL passed in must use ?1 and no other parameter.
    auto query = connection.prepare(sql);
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(*query, only); !bound) return std::move(bound).take_error();
    return each_row(*query, std::forward<Read>(read));
}

Result<sync::Changes> known_changes(Connection& connection, const std::optional<std::string>& only) {
    sync::Changes changes;
    auto registers = each_known(connection,
        "SELECT kind, gid, field, value, wall_ms, counter, computer FROM sync_registers\n"
        "WHERE ?1 IS NULL OR computer = ?1 ORDER BY wall_ms, counter, computer, kind, gid, field",
        only, [&](const Statement& row) -> Result<void> {
            auto kind = row.text(0);
            auto gid = row.text(1);
            auto field = row.text(2);
            auto value = row.text(3);
            auto wall = row.integer(4);
            auto counter = row.integer(5);
            auto computer = row.text(6);
            if (!kind || !gid || !field || !value || !wall || !counter || !computer) {
                return fail("A register could not be read");
            }
            const Stamp stamp{*wall, *counter, std::move(*computer)};
            // The ORDER BY puts registers with the same stamp, kind and id next to one another, so
            // comparing with the last change is enough to group them. A word whose text and
            // meaning were stamped at 1000 and whose known field at 1200 gives two changes. Values
            // since overwritten are not in the registers, so a change may come back with fewer
            // fields than it was sent with.
            if (changes.empty() || changes.back().kind != *kind || changes.back().id != *gid ||
                changes.back().stamp != stamp) {
                changes.push_back(Change{stamp, std::move(*kind), std::move(*gid), Json::object()});
            }
            changes.back().fields[*field] = Json::parse(*value, nullptr, false);
            return {};
        });
    if (!registers) return std::move(registers).take_error();
    auto grades = each_known(connection,
        "SELECT c.id, g.number, m.gid, g.grade, g.graded_at, g.day, g.wall_ms, g.counter FROM sync_grades g\n"
        "JOIN sync_word_ids m ON m.n = g.word JOIN sync_computers c ON c.n = g.computer\n"
        "WHERE ?1 IS NULL OR c.id = ?1 ORDER BY g.wall_ms, g.counter",
        only, [&](const Statement& row) -> Result<void> {
            auto computer = row.text(0);
            auto number = row.integer(1);
            auto word = row.text(2);
            auto grade = row.integer(3);
            auto at = row.text(4);
            auto day = row.integer(5);
            auto wall = row.integer(6);
            auto counter = row.integer(7);
            if (!computer || !number || !word || !grade || !at || !day || !wall || !counter) {
                return fail("A grade could not be read");
            }
            Json fields = Json::object();
            fields["word"] = std::move(*word);
            fields["grade"] = *grade;
            fields["graded_at"] = std::move(*at);
            fields["day"] = *day;
            // The id is put together before the computer's text is moved into the stamp on the
            // next line.
            std::string gid = *computer + ":" + std::to_string(*number);
            changes.push_back(Change{Stamp{*wall, *counter, std::move(*computer)}, "grade", std::move(gid), std::move(fields)});
            return {};
        });
    if (!grades) return std::move(grades).take_error();
    auto undos = each_known(connection,
        "SELECT c.id || ':' || u.number, u.wall_ms, u.counter, b.id FROM sync_undos u\n"
        "JOIN sync_computers c ON c.n = u.computer JOIN sync_computers b ON b.n = u.by_computer\n"
        "WHERE ?1 IS NULL OR b.id = ?1 ORDER BY u.wall_ms, u.counter",
        only, [&](const Statement& row) -> Result<void> {
            auto gid = row.text(0);
            auto wall = row.integer(1);
            auto counter = row.integer(2);
            auto by = row.text(3);
            if (!gid || !wall || !counter || !by) return fail("An undo could not be read");
            changes.push_back(Change{Stamp{*wall, *counter, std::move(*by)}, "undo", std::move(*gid), Json::object()});
            return {};
        });
    if (!undos) return std::move(undos).take_error();
    // Brings the three lists into one order of stamps. For equal stamps the stable sort keeps them
    // as they were gathered: registers, then grades, then undos.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.stamp < b.stamp; });
    return changes;
}

// Everything the book knows goes out again as it stands, for a folder that may not have it.
Result<void> queue_known_changes(Connection& connection) {
    // The changes keep the stamps and computers they came with. A computer that already has them
    // finds its registers equal and its grades known, and does nothing; new stamps would let old
    // values win over later ones made elsewhere.
    auto known = known_changes(connection, std::nullopt);
    if (!known) return std::move(known).take_error();
    for (const Change& change : *known) {
        auto queued = run(connection,
                          "INSERT INTO sync_out (kind, gid, fields, wall_ms, counter, computer) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                          change.kind, change.id, dump(change.fields), change.stamp.wall_ms, change.stamp.counter,
                          change.stamp.computer);
        if (!queued) return queued;
    }
    return {};
}

}  // namespace

// Can be run on each opening, as its statements pass over what exists and leave the stored flag
// and clock alone. The triggers stand on the book's own tables, such as words and grade_log, so
// those must have been made first.
Result<void> create_sync_tables(Connection& connection) { return connection.execute_batch(sync_schema); }

Result<SyncSettings> sync_settings(Connection& connection) {
    auto stored = stored_settings(connection);
    if (!stored) return std::move(stored).take_error();
    // A book never set up gives default settings and not a failure, so callers see keeping in step
    // as off.
    if (!*stored) return SyncSettings{};
    return std::move(**stored);
}

// An empty folder turns keeping in step off, one with a value turns it on or moves it. An empty
// computer_name leaves the stored name alone. All of it happens in one transaction, so the flag,
// the notes and the folder change together or not at all.
Result<SyncSettings> set_sync_settings(Connection& connection, std::optional<std::string> folder,
                                       std::optional<std::string> computer_name, const std::string& default_name,
                                       const std::string& machine_key) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto stored = stored_settings(connection);
    if (!stored) return std::move(stored).take_error();
    auto key = text_of(connection, "SELECT machine_key FROM sync_computer WHERE id = 1");
    if (!key) return std::move(key).take_error();
    const bool was_on = *stored && (*stored)->folder.has_value();
    std::string name = computer_name ? *computer_name : *stored ? (*stored)->computer_name : default_name;
    if (name.empty()) name = default_name;
    std::string id = *stored ? (*stored)->computer_id : std::string();
    // A key other than the stored one means the book file now lies on another machine. Keeping the
    // id would give two computers one identity: both could name different grades "<id>:57", and
    // the second to arrive would be ignored as already known. The new id is 32 hex digits.
    if (id.empty() || !*key || **key != machine_key) {
        auto made = text_of(connection, "SELECT lower(hex(randomblob(16)))");
        if (!made) return std::move(made).take_error();
        id = **made;
    }
    // Must be read before the row is replaced below. The coalesce there keeps the last folder when
    // folder is empty, so turning on again later can tell whether it is the same one.
    auto last_folder = text_of(connection, "SELECT last_folder FROM sync_computer WHERE id = 1");
    if (!last_folder) return std::move(last_folder).take_error();
    if (auto saved = run(connection,
                         "INSERT OR REPLACE INTO sync_computer (id, folder, last_folder, computer_id, computer_name, machine_key)\n"
                         "VALUES (1, ?1, coalesce(?1, ?2), ?3, ?4, ?5)",
                         folder, *last_folder, id, name, machine_key);
        !saved) {
        return std::move(saved).take_error();
    }
    // Another folder than the last: its computers may have none of what this book knows.
    if (folder && *last_folder && **last_folder != *folder) {
        if (auto queued = queue_known_changes(connection); !queued) return std::move(queued).take_error();
    }
    // Writes made while recording was off left no notes, so the whole book is gone through once.
    // Moving from one folder straight to another does not need this, since recording was on
    // throughout.
    if (folder && !was_on) {
        if (auto noted = note_whole_book(connection); !noted) return std::move(noted).take_error();
    }
    if (auto set = set_recording(connection, folder.has_value()); !set) return std::move(set).take_error();
    if (!folder) {
        // What was noted but not stamped goes: turning on again notes the whole book anew.
        if (auto cleared = connection.execute_batch("DELETE FROM sync_outbox"); !cleared) return std::move(cleared).take_error();
    }
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return SyncSettings{std::move(folder), std::move(id), std::move(name)};
}

// Run against the machine the book is on now: a matching key changes nothing, and a different one
// gives the book a new identity while folder and name stay. Notes still in the outbox are stamped
// later under the new id, as stamping reads the id afresh.
Result<SyncSettings> confirm_computer(Connection& connection, const std::string& machine_key) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    auto stored = stored_settings(connection);
    if (!stored) return std::move(stored).take_error();
    if (!*stored) return SyncSettings{};
    auto key = text_of(connection, "SELECT machine_key FROM sync_computer WHERE id = 1");
    if (!key) return std::move(key).take_error();
    if (*key && **key == machine_key) return std::move(**stored);
    auto made = text_of(connection, "SELECT lower(hex(randomblob(16)))");
    if (!made) return std::move(made).take_error();
    if (auto saved = run(connection, "UPDATE sync_computer SET computer_id = ?1, machine_key = ?2 WHERE id = 1", **made,
                         machine_key);
        !saved) {
        return std::move(saved).take_error();
    }
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    SyncSettings settings = std::move(**stored);
    settings.computer_id = std::move(**made);
    return settings;
}

Result<PendingChanges> take_pending_changes(Connection& connection, std::size_t limit, std::int64_t wall_now_ms) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    // Up to 1000 notes are stamped even if fewer changes are wanted. With a limit of 200, as many
    // as 1000 notes may be turned into changes and 200 of them returned; the others wait in
    // sync_out for the next call.
    if (auto stamped = stamp_pending(connection, wall_now_ms, std::max<std::size_t>(limit, 1000)); !stamped) {
        return std::move(stamped).take_error();
    }
    auto query = connection.cached(
        "SELECT seq, kind, gid, fields, wall_ms, counter, computer FROM sync_out ORDER BY seq LIMIT ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX))); !bound) {
        return std::move(bound).take_error();
    }
    // The changes are read but not removed. The caller writes them out and then passes up_to to
    // mark_changes_written; if it fails in between, the next call returns them again, and other
    // computers can take a repeat without effect.
    PendingChanges pending;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        auto seq = row.integer(0);
        auto kind = row.text(1);
        auto gid = row.text(2);
        auto fields = row.text(3);
        auto wall = row.integer(4);
        auto counter = row.integer(5);
        auto computer = row.text(6);
        if (!seq || !kind || !gid || !fields || !wall || !counter || !computer) return fail("The outbox could not be read");
        Change change;
        change.stamp = Stamp{*wall, *counter, std::move(*computer)};
        change.kind = std::move(*kind);
        change.id = std::move(*gid);
        change.fields = Json::parse(*fields, nullptr, false);
        // Text that is not a JSON object becomes a change without fields. It is still returned, so
        // up_to moves past it and the changes behind it are not held up.
        if (!change.fields.is_object()) change.fields = Json::object();
        pending.changes.push_back(std::move(change));
        pending.up_to = *seq;
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    (*query)->reset();
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return pending;
}

// Expects the up_to of the batch that was written. Numbers in sync_out rise and are not used
// twice, so changes queued in the meantime have higher ones and stay.
Result<void> mark_changes_written(Connection& connection, std::int64_t up_to) {
    return run(connection, "DELETE FROM sync_out WHERE seq <= ?1", up_to);
}

// A merge reads the registers and grades of thousands of words at once: more of the book is
// kept in memory meanwhile than the connection's own small cache, and given back after.
constexpr const char* merge_cache = "PRAGMA cache_size = -65536";
// SQLite's own, which the book otherwise keeps.
constexpr const char* usual_cache = "PRAGMA cache_size = -2000";

// SQLite reads a negative cache_size as KiB, so a merge gets 65536 KiB, or 64 MiB, where the usual
// setting is 2000 KiB. Failures are passed over here because the size affects speed and not
// results.
class LargerCache {
public:
    explicit LargerCache(Connection& connection) : connection_(connection) {
        // The size in force is remembered, not taken to be the usual one. If keep_merge_cache has
        // already raised it for a run of batches, the destructor puts back the raised size and the
        // cache is not shrunk after each batch.
        auto size = integer_of(connection_, "PRAGMA cache_size");
        if (size && *size) was_ = **size;
        static_cast<void>(connection_.execute_batch(merge_cache));
    }
    LargerCache(const LargerCache&) = delete;
    LargerCache& operator=(const LargerCache&) = delete;
    ~LargerCache() {
        static_cast<void>(connection_.execute_batch(("PRAGMA cache_size = " + std::to_string(was_)).c_str()));
    }

private:
    Connection& connection_;
    std::int64_t was_ = -2000;
};

Result<ApplyOutcome> apply_changes(Connection& connection, const sync::Changes& changes, std::int64_t wall_now_ms) {
    // Declared before the transaction and so destroyed after it: the former size comes back once
    // the transaction object is gone.
    const LargerCache cache(connection);
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    // Our own writes get their stamps first, so that an edit made here before these arrived is
    // weighed against them as the change it is.
    if (auto stamped = stamp_pending(connection, wall_now_ms); !stamped) return std::move(stamped).take_error();
    // Read after the stamping above, which may have moved the stored clock on. An earlier copy,
    // written back at the end, would put the clock behind stamps already given out.
    auto clock = read_clock(connection);
    if (!clock) return std::move(clock).take_error();
    auto quiet = Quiet::begin(connection);
    if (!quiet) return std::move(quiet).take_error();

    ApplyOutcome outcome;
    Touched touched;
    for (const Change& change : changes) {
        auto merged = merge_change(connection, change, wall_now_ms, touched);
        if (!merged) return std::move(merged).take_error();
        if (!*merged) {
            ++outcome.skipped;
            continue;
        }
        // Accepted changes alone move the clock, including those that lost to a later value. From
        // here on this computer's next stamp is later than all it has taken in, so an edit the
        // learner makes after seeing them wins.
        observe(*clock, change.stamp);
    }

    // Topics come first because write_word turns a topic's identity into the name its row has, and
    // grades come last because they need the word's row.
    auto topics = write_topics(connection, touched.topics);
    if (!topics) return std::move(topics).take_error();
    bool changed = *topics;
    // The words of every topic touched: a topic renamed, gone or back moves them all.
    std::set<std::string> words = touched.words;
    for (const std::string& topic : touched.topics) {
        // Finds words by their topic register, not by rows in the book. That also reaches words
        // which have no row now because their topic was gone, and which have to return with it.
        auto of_topic = texts_of(connection,
                                 "SELECT gid FROM sync_registers WHERE kind = 'word' AND field = 'topic' AND value = ?1",
                                 dump(Json(topic)));
        if (!of_topic) return std::move(of_topic).take_error();
        words.insert(of_topic->begin(), of_topic->end());
    }
    std::set<std::int64_t> graded = std::move(touched.graded_words);
    for (const std::string& gid : words) {
        auto added = write_word(connection, gid, changed);
        if (!added) return std::move(added).take_error();
        if (!*added) continue;
        // The word was put into the book just now, so its grades have no lines. They may have been
        // known for long or have come in an earlier batch; adding the word here gets its log and
        // memory built.
        auto n = word_number(connection, gid);
        if (!n) return std::move(n).take_error();
        graded.insert(*n);
    }
    if (touched.preferences) {
        auto set = write_preferences(connection);
        if (!set) return std::move(set).take_error();
        outcome.settings_changed = true;
    }
    // With a new retention or new weights all words are replayed, which takes in the graded ones
    // too. Preferences have been written just above, and that must come first, as the model is
    // read from those tables.
    if (touched.model) {
        if (auto done = replay_all(connection); !done) return std::move(done).take_error();
        changed = true;
    } else if (!graded.empty()) {
        auto model = model_in_use(connection);
        if (!model) return std::move(model).take_error();
        for (const std::int64_t n : graded) {
            auto id = integer_of(connection,
                                 "SELECT m.local_id FROM sync_word_ids m JOIN words w ON w.id = m.local_id WHERE m.n = ?1", n);
            if (!id) return std::move(id).take_error();
            // The grade's word is not in the book. The grade stays in sync_grades and is replayed
            // when write_word adds the word.
            if (!*id) continue;
            // Not the whole log: the lines already in place stay untouched, so one new grade at
            // the end of a long history costs one line.
            auto replayed = replay_word(connection, n, **id, *model, false);
            if (!replayed) return std::move(replayed).take_error();
            if (*replayed) changed = true;
        }
    }
    outcome.words_changed = changed;
    if (auto kept = write_clock(connection, *clock); !kept) return std::move(kept).take_error();
    // Recording is switched on again before the commit, so the flag goes into the same transaction
    // as the rewriting. Committed the other way round, a stop in between would leave a book that
    // no longer notes its own edits.
    if (auto ended = quiet->end(); !ended) return std::move(ended).take_error();
    if (auto done = transaction->commit(); !done) return std::move(done).take_error();
    return outcome;
}

// For a caller that applies many batches in a row: true before the first and false after the last.
// Without the second call the connection would go on using the large cache.
Result<void> keep_merge_cache(Connection& connection, bool merging) {
    return connection.execute_batch(merging ? merge_cache : usual_cache);
}

Result<sync::Changes> own_snapshot(Connection& connection) {
    auto me = own_computer(connection);
    if (!me) return std::move(me).take_error();
    // What this computer was the last to write, the grades given on it and the undos made on it.
    // Fields another computer has since changed are left out, as they belong to that one's
    // snapshot.
    return known_changes(connection, *me);
}

// Gathers what has to outlast replacing the book by a backup. If anything cannot be read the
// answer is empty, and carry_sync then goes by what the backup itself holds. The stamp names no
// computer because observe looks at the time and counter alone.
std::optional<SyncCarry> sync_carry(Connection& connection) {
    auto settings = stored_settings(connection);
    auto key = text_of(connection, "SELECT machine_key FROM sync_computer WHERE id = 1");
    auto clock = read_clock(connection);
    if (!settings || !key || !clock) return std::nullopt;
    return SyncCarry{*settings, key->value_or(""), Stamp{clock->wall_ms, clock->counter, {}}};
}

Result<void> carry_sync(Connection& restored, const std::optional<SyncCarry>& carried) {
    auto transaction = Transaction::begin(restored);
    if (!transaction) return std::move(transaction).take_error();
    auto own = stored_settings(restored);
    if (!own) return std::move(own).take_error();
    auto own_key = text_of(restored, "SELECT machine_key FROM sync_computer WHERE id = 1");
    if (!own_key) return std::move(own_key).take_error();
    // The settings of the replaced book come before those in the backup, since the backup may be
    // from a time with another folder or none. The machine key is taken from the same side as the
    // settings, so the two match.
    std::optional<SyncSettings> settings = carried && carried->settings ? carried->settings : *own;
    const std::string key = carried && carried->settings ? carried->machine_key : own_key->value_or("");
    if (settings) {
        // A restored book gets a new identity each time. Suppose the old one had given out grades
        // up to number 500 and the backup ends at 400: under the old id the next grade would be
        // number 401 again, and computers that already have a 401 would ignore it.
        auto made = text_of(restored, "SELECT lower(hex(randomblob(16)))");
        if (!made) return std::move(made).take_error();
        if (auto saved = run(restored,
                             "INSERT OR REPLACE INTO sync_computer (id, folder, last_folder, computer_id, computer_name,\n"
                             "    machine_key) VALUES (1, ?1, ?1, ?2, ?3, ?4)",
                             settings->folder, **made, settings->computer_name, key);
            !saved) {
            return std::move(saved).take_error();
        }
        // Asks about the backup, not the replaced book. If it was made while keeping in step was
        // on, its triggers had noted its edits; if not, its rows have to be noted in full.
        const bool was_on = *own && (*own)->folder.has_value();
        if (settings->folder && !was_on) {
            if (auto noted = note_whole_book(restored); !noted) return std::move(noted).take_error();
        }
        if (auto set = set_recording(restored, settings->folder.has_value()); !set) return std::move(set).take_error();
    }
    auto clock = read_clock(restored);
    if (!clock) return std::move(clock).take_error();
    // Takes the later of the two clocks. A backup's clock may lie well behind stamps this computer
    // has already sent, and edits made after the restore would lose to them on the other
    // computers.
    if (carried) observe(*clock, carried->clock);
    if (auto kept = write_clock(restored, *clock); !kept) return std::move(kept).take_error();
    return transaction->commit();
}

}  // namespace quillory::db
