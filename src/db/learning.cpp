#include "db/learning.hpp"

namespace quillory::db {
namespace {

constexpr const char* learning_schema = R"(CREATE TABLE IF NOT EXISTS known_words (
    word_id INTEGER PRIMARY KEY
);
CREATE TRIGGER IF NOT EXISTS forget_known_word AFTER DELETE ON words
BEGIN
    DELETE FROM known_words WHERE word_id = old.id;
END;
CREATE TABLE IF NOT EXISTS reminder_log (
    id INTEGER PRIMARY KEY,
    word_id INTEGER NOT NULL,
    topic TEXT NOT NULL,
    shown_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS reminder_log_by_time ON reminder_log (shown_at);
CREATE TABLE IF NOT EXISTS preferences (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    theme TEXT NOT NULL DEFAULT 'system',
    quiet_start TEXT,
    quiet_end TEXT
);
INSERT OR IGNORE INTO preferences (id) VALUES (1);)";

constexpr std::int64_t days_shown = 30;

Result<std::int64_t> single_integer(Connection& connection, const char* sql) {
    auto query = connection.cached(sql);
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return fail("Query returned no rows");
    return (*query)->integer(0);
}

}  // namespace

Result<void> create_learning_tables(Connection& connection) { return connection.execute_batch(learning_schema); }

Result<std::vector<std::int64_t>> known_word_ids(Connection& connection, std::int64_t topic_id) {
    auto query = connection.cached(
        "SELECT k.word_id FROM known_words k JOIN words w ON w.id = k.word_id\n"
        "WHERE w.topic = (SELECT topic FROM topics WHERE id = ?1)\n"
        "ORDER BY k.word_id");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic_id); !bound) return std::move(bound).take_error();
    std::vector<std::int64_t> ids;
    for (;;) {
        auto step = (*query)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) return ids;
        auto id = (*query)->integer(0);
        if (!id) return std::move(id).take_error();
        ids.push_back(*id);
    }
}

Result<void> set_word_known(Connection& connection, std::int64_t word_id, bool known) {
    auto exists = connection.cached("SELECT EXISTS (SELECT 1 FROM words WHERE id = ?1)");
    if (!exists) return std::move(exists).take_error();
    if (auto bound = (*exists)->bind(1, word_id); !bound) return bound;
    auto step = (*exists)->step();
    if (!step) return std::move(step).take_error();
    auto found = (*exists)->boolean(0);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail("There is no word with id " + std::to_string(word_id));

    auto change = connection.cached(known ? "INSERT OR IGNORE INTO known_words (word_id) VALUES (?1)"
                                          : "DELETE FROM known_words WHERE word_id = ?1");
    if (!change) return std::move(change).take_error();
    if (auto bound = (*change)->bind(1, word_id); !bound) return bound;
    return run_to_end(**change);
}

Result<bool> any_known_words(Connection& connection) {
    auto any = single_integer(connection, "SELECT EXISTS (SELECT 1 FROM known_words)");
    if (!any) return std::move(any).take_error();
    return *any != 0;
}

Result<Preferences> read_preferences(Connection& connection) {
    auto query = connection.cached("SELECT theme, quiet_start, quiet_end FROM preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    Preferences preferences;
    // A row deleted by another tool reads as the defaults; the next save writes it again.
    if (*step == Step::Done) return preferences;
    if (auto r = (*query)->read_text(0, preferences.theme); !r) return std::move(r).take_error();
    if (auto r = (*query)->read_optional_text(1, preferences.quiet_start); !r) return std::move(r).take_error();
    if (auto r = (*query)->read_optional_text(2, preferences.quiet_end); !r) return std::move(r).take_error();
    return preferences;
}

Result<void> write_preferences(Connection& connection, const Preferences& preferences) {
    auto write = connection.cached(
        "INSERT OR REPLACE INTO preferences (id, theme, quiet_start, quiet_end) VALUES (1, ?1, ?2, ?3)");
    if (!write) return std::move(write).take_error();
    if (auto bound = (*write)->bind(1, preferences.theme); !bound) return bound;
    for (const auto& [index, value] : {std::pair{2, &preferences.quiet_start}, std::pair{3, &preferences.quiet_end}}) {
        auto bound = *value ? (*write)->bind(index, **value) : (*write)->bind_null(index);
        if (!bound) return bound;
    }
    return run_to_end(**write);
}

void write_json(JsonWriter& out, const Preferences& preferences) {
    out.raw(R"({"theme":)");
    out.string(preferences.theme);
    for (const auto& [key, value] : {std::pair{R"(,"quietStart":)", &preferences.quiet_start},
                                     std::pair{R"(,"quietEnd":)", &preferences.quiet_end}}) {
        out.raw(key);
        if (*value) {
            out.string(**value);
        } else {
            out.raw("null");
        }
    }
    out.raw("}");
}

Result<void> log_shown(Connection& connection, std::int64_t word_id, std::string_view topic) {
    auto insert = connection.cached("INSERT INTO reminder_log (word_id, topic) VALUES (?1, ?2)");
    if (!insert) return std::move(insert).take_error();
    if (auto bound = (*insert)->bind(1, word_id); !bound) return bound;
    if (auto bound = (*insert)->bind(2, topic); !bound) return bound;
    return run_to_end(**insert);
}

Result<std::optional<std::int64_t>> topic_id_of(Connection& connection, std::string_view topic) {
    auto query = connection.cached("SELECT id FROM topics WHERE topic = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<std::int64_t>();
    auto id = (*query)->integer(0);
    if (!id) return std::move(id).take_error();
    return std::optional<std::int64_t>(*id);
}

Result<Progress> read_progress(Connection& connection) {
    Progress progress;
    auto topics = connection.cached(
        "SELECT t.id, t.topic, count(w.id), count(CASE WHEN w.times_shown > 0 THEN 1 END), count(k.word_id)\n"
        "FROM topics t\n"
        "LEFT JOIN words w ON w.topic = t.topic\n"
        "LEFT JOIN known_words k ON k.word_id = w.id\n"
        "GROUP BY t.id\n"
        "ORDER BY t.topic");
    if (!topics) return std::move(topics).take_error();
    for (;;) {
        auto step = (*topics)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) break;
        TopicProgress row;
        std::int64_t* counts[] = {&row.id, nullptr, &row.words, &row.shown, &row.known};
        for (int column = 0; column < 5; ++column) {
            if (column == 1) {
                if (auto r = (*topics)->read_text(1, row.topic); !r) return std::move(r).take_error();
                continue;
            }
            auto value = (*topics)->integer(column);
            if (!value) return std::move(value).take_error();
            *counts[column] = *value;
        }
        progress.topics.push_back(std::move(row));
    }

    // Days by the user's own calendar: the log keeps UTC, as last_shown does.
    auto days = connection.cached(
        "WITH RECURSIVE days (n, day) AS (\n"
        "    SELECT 1, date('now', 'localtime')\n"
        "    UNION ALL SELECT n + 1, date(day, '-1 day') FROM days WHERE n < ?1\n"
        "), shown (day, n) AS (\n"
        "    SELECT date(shown_at, 'localtime'), count(*) FROM reminder_log\n"
        "    WHERE shown_at >= datetime('now', '-' || (?1 + 1) || ' days')\n"
        "    GROUP BY 1\n"
        ")\n"
        "SELECT days.day, coalesce(shown.n, 0) FROM days LEFT JOIN shown USING (day) ORDER BY days.day");
    if (!days) return std::move(days).take_error();
    if (auto bound = (*days)->bind(1, days_shown); !bound) return std::move(bound).take_error();
    for (;;) {
        auto step = (*days)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) break;
        DayCount day;
        if (auto r = (*days)->read_text(0, day.day); !r) return std::move(r).take_error();
        auto count = (*days)->integer(1);
        if (!count) return std::move(count).take_error();
        day.count = *count;
        progress.days.push_back(std::move(day));
    }
    if (!progress.days.empty()) progress.today = progress.days.back().count;

    // Local days with a reminder, newest first, as day numbers; the streak is the run that
    // reaches today, or yesterday when nothing has come yet today.
    auto active = connection.cached(
        "SELECT DISTINCT CAST(julianday(date(shown_at, 'localtime')) AS INTEGER) FROM reminder_log ORDER BY 1 DESC");
    if (!active) return std::move(active).take_error();
    auto today = single_integer(connection, "SELECT CAST(julianday(date('now', 'localtime')) AS INTEGER)");
    if (!today) return std::move(today).take_error();
    std::int64_t expected = *today;
    for (;;) {
        auto step = (*active)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) break;
        auto day = (*active)->integer(0);
        if (!day) return std::move(day).take_error();
        if (*day > expected) continue;  // a clock set back: days "after" today do not count
        if (*day == expected - 1 && progress.streak == 0 && expected == *today) expected -= 1;
        if (*day != expected) break;
        ++progress.streak;
        --expected;
    }
    return progress;
}

void write_json(JsonWriter& out, const Progress& progress) {
    out.raw(R"({"topics":[)");
    for (std::size_t i = 0; i < progress.topics.size(); ++i) {
        const TopicProgress& t = progress.topics[i];
        out.raw(i == 0 ? R"({"id":)" : R"(,{"id":)");
        out.integer(t.id);
        out.raw(R"(,"topic":)");
        out.string(t.topic);
        out.raw(R"(,"words":)");
        out.integer(t.words);
        out.raw(R"(,"shown":)");
        out.integer(t.shown);
        out.raw(R"(,"known":)");
        out.integer(t.known);
        out.raw("}");
    }
    out.raw(R"(],"days":[)");
    for (std::size_t i = 0; i < progress.days.size(); ++i) {
        out.raw(i == 0 ? R"({"day":)" : R"(,{"day":)");
        out.string(progress.days[i].day);
        out.raw(R"(,"count":)");
        out.integer(progress.days[i].count);
        out.raw("}");
    }
    out.raw(R"(],"today":)");
    out.integer(progress.today);
    out.raw(R"(,"streak":)");
    out.integer(progress.streak);
    out.raw("}");
}

}  // namespace quillory::db
