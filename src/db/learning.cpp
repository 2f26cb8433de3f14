/*
 * Keeps the known marks, the reminder log and the preferences in SQLite, and gathers them with the
 * review, speech and relearning data into Preferences and Progress, which the two JSON writers
 * turn into text. Calls go through the connection's cached statements and hand back the first
 * error they meet, dropping whatever was gathered so far. The tables have to be created before
 * anything else here runs, and the review preferences live in a table that this schema does not
 * make. Reminder times are stored in UTC and become the user's own calendar days only when
 * progress is read.
 */
#include "db/learning.hpp"

#include "db/relearning.hpp"
#include "db/reviews.hpp"
#include "db/speech.hpp"

namespace quillory::db {
namespace {

// Running this again changes nothing: existing tables stay, and OR IGNORE leaves a saved row
// alone. CHECK (id = 1) holds each preferences table to a single row, the one that reads and
// writes address. No foreign key ties a known mark to its word, so the trigger is what keeps marks
// from outliving deleted words. The reminder log has no such trigger here: its rows carry the
// topic as text and go on counting after their word is gone.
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
INSERT OR IGNORE INTO preferences (id) VALUES (1);
CREATE TABLE IF NOT EXISTS interface_preferences (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    language TEXT
);
INSERT OR IGNORE INTO interface_preferences (id) VALUES (1);)";

// Counts today as one of the days: 30 gives today and the 29 days before it.
constexpr std::int64_t days_shown = 30;

// A statement of at most one integer row, with no parameters.
Result<std::optional<std::int64_t>> single_integer(Connection& connection, const char* sql) {
    auto query = connection.cached(sql);
    if (!query) return std::move(query).take_error();
    return first_integer(**query);
}

}  // namespace

// The words table has to exist by now, because SQLite refuses to create a trigger on a table it
// cannot find.
Result<void> create_learning_tables(Connection& connection) { return connection.execute_batch(learning_schema); }

// Words refer to their topic by its text, so the id is first turned into that text. An unknown id
// makes the subquery NULL, which equals nothing, and the answer is an empty list instead of an
// error.
Result<std::vector<std::int64_t>> known_word_ids(Connection& connection, std::int64_t topic_id) {
    auto query = connection.cached(
        "SELECT k.word_id FROM known_words k JOIN words w ON w.id = k.word_id\n"
        "WHERE w.topic = (SELECT topic FROM topics WHERE id = ?1)\n"
        "ORDER BY k.word_id");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic_id); !bound) return std::move(bound).take_error();
    std::vector<std::int64_t> ids;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        auto id = row.integer(0);
        if (!id) return std::move(id).take_error();
        ids.push_back(*id);
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return ids;
}

// Looks the word up first, since known_words would accept an id that belongs to no word. Marking a
// known word again, or unmarking one that has no mark, succeeds and changes nothing.
Result<void> set_word_known(Connection& connection, std::int64_t word_id, bool known) {
    auto exists = connection.cached("SELECT 1 FROM words WHERE id = ?1");
    if (!exists) return std::move(exists).take_error();
    if (auto bound = (*exists)->bind(1, word_id); !bound) return bound;
    auto found = first_integer(**exists);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail("There is no word with id " + std::to_string(word_id));

    // Both statements take the word's id as ?1, so the binding below serves either of them.
    auto change = connection.cached(known ? "INSERT OR IGNORE INTO known_words (word_id) VALUES (?1)"
                                          : "DELETE FROM known_words WHERE word_id = ?1");
    if (!change) return std::move(change).take_error();
    if (auto bound = (*change)->bind(1, word_id); !bound) return bound;
    return run_to_end(**change);
}

// The presence of a row is the answer, not its value, and LIMIT 1 stops at the first mark however
// many there are.
Result<bool> any_known_words(Connection& connection) {
    auto any = single_integer(connection, "SELECT 1 FROM known_words LIMIT 1");
    if (!any) return std::move(any).take_error();
    return any->has_value();
}

// Empty stands for both a stored NULL and a missing row, so a caller cannot tell the two apart.
Result<std::optional<std::string>> read_language(Connection& connection) {
    auto query = connection.cached("SELECT language FROM interface_preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    // A row deleted by another tool reads as the system's language; the next save writes it again.
    std::optional<std::string> language;
    if (*step == Step::Done) return language;
    if (auto r = (*query)->read_optional_text(0, language); !r) return std::move(r).take_error();
    return language;
}

Result<Preferences> read_preferences(Connection& connection) {
    auto query = connection.cached("SELECT theme, quiet_start, quiet_end FROM preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    Preferences preferences;
    // A row deleted by another tool reads as the defaults; the next save writes it again. The
    // review preferences are their own row and are read either way.
    if (*step == Step::Row) {
        if (auto r = (*query)->read_text(0, preferences.theme); !r) return std::move(r).take_error();
        if (auto r = (*query)->read_optional_text(1, preferences.quiet_start); !r) return std::move(r).take_error();
        if (auto r = (*query)->read_optional_text(2, preferences.quiet_end); !r) return std::move(r).take_error();
    }
    auto review = connection.cached("SELECT spaced, retention, quiz FROM review_preferences WHERE id = 1");
    if (!review) return std::move(review).take_error();
    // From here on this variable speaks of the review row, and it is looked at only after the
    // other preferences are read. The review statement waits on its row meanwhile, so nothing
    // called in between may step or reset it.
    step = (*review)->step();
    if (!step) return std::move(step).take_error();
    auto speak = read_speak_reminders(connection);
    if (!speak) return std::move(speak).take_error();
    preferences.speak_reminders = *speak;
    auto language = read_language(connection);
    if (!language) return std::move(language).take_error();
    preferences.language = std::move(*language);
    auto steps = read_relearning_steps(connection);
    if (!steps) return std::move(steps).take_error();
    preferences.relearning_steps = std::move(*steps);
    // Without a review row, the spaced, retention and quiz values stay as Preferences starts them,
    // while everything read above is still returned.
    if (*step == Step::Done) return preferences;
    auto spaced = (*review)->boolean(0);
    if (!spaced) return std::move(spaced).take_error();
    auto retention = (*review)->real(1);
    if (!retention) return std::move(retention).take_error();
    auto quiz = (*review)->boolean(2);
    if (!quiz) return std::move(quiz).take_error();
    preferences.spaced = *spaced;
    preferences.retention = *retention;
    preferences.quiz = *quiz;
    return preferences;
}

// One transaction spans all the writes, and the commit is reached only when each of them has
// succeeded, so a failure halfway does not commit a mix of old and new preferences.
Result<void> write_preferences(Connection& connection, const Preferences& preferences) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    // REPLACE writes a whole new row, which also brings back a deleted one. A column left out of
    // the list would fall back to its default at each save, so a column added to the table must be
    // added here too.
    auto write = connection.cached(
        "INSERT OR REPLACE INTO preferences (id, theme, quiet_start, quiet_end) VALUES (1, ?1, ?2, ?3)");
    if (!write) return std::move(write).take_error();
    if (auto bound = (*write)->bind(1, preferences.theme); !bound) return bound;
    // The numbers are the parameters ?2 and ?3. SQLite keeps bindings across a reset, so an unset
    // time is bound as NULL explicitly and cannot inherit a value from an earlier run.
    for (const auto& [index, value] : {std::pair{2, &preferences.quiet_start}, std::pair{3, &preferences.quiet_end}}) {
        auto bound = *value ? (*write)->bind(index, **value) : (*write)->bind_null(index);
        if (!bound) return bound;
    }
    if (auto done = run_to_end(**write); !done) return done;
    auto review = connection.cached(
        "INSERT OR REPLACE INTO review_preferences (id, spaced, retention, quiz) VALUES (1, ?1, ?2, ?3)");
    if (!review) return std::move(review).take_error();
    if (auto bound = (*review)->bind(1, std::int64_t{preferences.spaced}); !bound) return bound;
    if (auto bound = (*review)->bind(2, preferences.retention); !bound) return bound;
    if (auto bound = (*review)->bind(3, std::int64_t{preferences.quiz}); !bound) return bound;
    if (auto done = run_to_end(**review); !done) return done;
    if (auto done = write_speak_reminders(connection, preferences.speak_reminders); !done) return done;
    auto language = connection.cached("INSERT OR REPLACE INTO interface_preferences (id, language) VALUES (1, ?1)");
    if (!language) return std::move(language).take_error();
    auto bound = preferences.language ? (*language)->bind(1, *preferences.language) : (*language)->bind_null(1);
    if (!bound) return bound;
    if (auto done = run_to_end(**language); !done) return done;
    if (auto done = write_relearning_steps(connection, preferences.relearning_steps); !done) return done;
    return transaction->commit();
}

// The punctuation sits inside the raw pieces: each key after the first brings its own leading
// comma, so a new field must do the same. Unset values are written as null, which keeps every key
// present.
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
    out.raw(R"(,"spaced":)");
    out.boolean(preferences.spaced);
    out.raw(R"(,"retention":)");
    out.real(preferences.retention);
    out.raw(R"(,"quiz":)");
    out.boolean(preferences.quiz);
    out.raw(R"(,"speakReminders":)");
    out.boolean(preferences.speak_reminders);
    out.raw(R"(,"language":)");
    if (preferences.language) {
        out.string(*preferences.language);
    } else {
        out.raw("null");
    }
    out.raw(R"(,"relearningSteps":[)");
    // The comma goes before each element but the first: steps 1 and 10 give [1,10], and no steps
    // give [].
    for (std::size_t i = 0; i < preferences.relearning_steps.size(); ++i) {
        if (i > 0) out.raw(",");
        out.integer(preferences.relearning_steps[i]);
    }
    out.raw("]}");
}

// The time is left to the column's default, CURRENT_TIMESTAMP, whose UTC text sorts by time; the
// ranges in read_progress compare against that same format. The word's existence is not checked
// here.
Result<void> log_shown(Connection& connection, std::int64_t word_id, std::string_view topic) {
    auto insert = connection.cached("INSERT INTO reminder_log (word_id, topic) VALUES (?1, ?2)");
    if (!insert) return std::move(insert).take_error();
    if (auto bound = (*insert)->bind(1, word_id); !bound) return bound;
    if (auto bound = (*insert)->bind(2, topic); !bound) return bound;
    return run_to_end(**insert);
}

// A name that no topic bears gives an empty answer, not an error.
Result<std::optional<std::int64_t>> topic_id_of(Connection& connection, std::string_view topic) {
    auto query = connection.cached("SELECT id FROM topics WHERE topic = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic); !bound) return std::move(bound).take_error();
    return first_integer(**query);
}

// Two notions of today meet here: the day counts and the streak use SQLite's clock in local time,
// while the review figures and the due counts use the learning_today passed in. Topics are read
// first because the due counts are filled into them at the end.
Result<Progress> read_progress(Connection& connection, std::int64_t learning_today) {
    Progress progress;
    auto topics = connection.cached(
        "SELECT t.id, t.topic, count(w.id), count(CASE WHEN w.times_shown > 0 THEN 1 END), count(k.word_id)\n"
        "FROM topics t\n"
        "LEFT JOIN words w ON w.topic = t.topic\n"
        "LEFT JOIN known_words k ON k.word_id = w.id\n"
        "GROUP BY t.id\n"
        "ORDER BY t.topic");
    // The left joins keep a topic without words, and count() skips NULL, so its counts are 0. The
    // CASE has no ELSE and is NULL for a word never shown. A word has at most one known mark, so
    // that join cannot count it twice. Three words shown 0, 2 and 5 times, one of them known, give
    // 3 words, 2 shown and 1 known.
    if (!topics) return std::move(topics).take_error();
    auto listed = each_row(**topics, [&](const Statement& row) -> Result<void> {
        TopicProgress topic;
        if (auto r = row.read_text(1, topic.topic); !r) return r;
        // The column numbers follow the SELECT's order; column 1 is the topic's text, read above.
        for (const auto& [column, into] : {std::pair{0, &topic.id}, std::pair{2, &topic.words},
                                           std::pair{3, &topic.shown}, std::pair{4, &topic.known}}) {
            auto value = row.integer(column);
            if (!value) return std::move(value).take_error();
            *into = *value;
        }
        progress.topics.push_back(std::move(topic));
        return {};
    });
    if (!listed) return std::move(listed).take_error();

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
    // The recursion makes one row per day, so a day without reminders still appears, with 0. The
    // log is searched 31 days back, one more than shown, so that the oldest day is counted whole
    // at any hour; surplus days fall away because the join starts from the list of days.
    if (auto bound = (*days)->bind(1, days_shown); !bound) return std::move(bound).take_error();
    listed = each_row(**days, [&](const Statement& row) -> Result<void> {
        DayCount day;
        if (auto r = row.read_text(0, day.day); !r) return r;
        auto count = row.integer(1);
        if (!count) return std::move(count).take_error();
        day.count = *count;
        progress.days.push_back(std::move(day));
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    // The rows run from oldest to newest, so the last one is today. The streak below needs this
    // count to choose its first day.
    if (!progress.days.empty()) progress.today = progress.days.back().count;

    // The streak: days in a row with a reminder that reach today, or yesterday while nothing has
    // come yet today, each day looked up on the log's time index, so the cost follows the
    // streak's length and not the log's. The log keeps UTC; days are the user's own.
    auto day_logged = connection.cached(
        "SELECT EXISTS (SELECT 1 FROM reminder_log\n"
        "    WHERE shown_at >= datetime(date('now', 'localtime', ?1 || ' days'), 'utc')\n"
        "    AND shown_at < datetime(date('now', 'localtime', ?1 || ' days', '+1 day'), 'utc'))");
    if (!day_logged) return std::move(day_logged).take_error();
    // With nothing today but reminders on the two days before, it starts at 1, counts 1 and 2,
    // stops at 3 and gives a streak of 2; a reminder today would start it at 0 and give 3. It ends
    // because each further day needs a row in the log.
    for (std::int64_t back = progress.today > 0 ? 0 : 1;; ++back) {
        (*day_logged)->reset();
        // The negative number becomes a date modifier, so 2 asks for '-2 days'. The query turns
        // that day's local midnight and the next one into UTC and takes the first but not the
        // second, so a reminder at midnight belongs to one day only. shown_at itself stays
        // unconverted, which lets the index serve the search.
        if (auto bound = (*day_logged)->bind(1, -back); !bound) return std::move(bound).take_error();
        auto logged = first_integer(**day_logged);
        if (!logged) return std::move(logged).take_error();
        if (logged->value_or(0) == 0) break;
        ++progress.streak;
    }
    auto review = read_review_progress(connection, learning_today);
    if (!review) return std::move(review).take_error();
    progress.due = review->due;
    progress.graded_today = review->graded_today;
    progress.recall = review->recall;
    progress.forecast = std::move(review->forecast);
    auto relearning = relearning_count(connection);
    if (!relearning) return std::move(relearning).take_error();
    progress.relearning = *relearning;
    auto due = due_by_topic(connection, learning_today);
    if (!due) return std::move(due).take_error();
    // Topics are matched by id: one missing from the due list keeps its initial count, and a due
    // entry whose topic was not listed above is passed over.
    for (const auto& [topic_id, count] : *due) {
        for (TopicProgress& topic : progress.topics) {
            if (topic.id == topic_id) topic.due = count;
        }
    }
    return progress;
}

// In each list the first object opens without a comma and the later ones with it, so an empty list
// comes out as [].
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
        out.raw(R"(,"due":)");
        out.integer(t.due);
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
    out.raw(R"(,"due":)");
    out.integer(progress.due);
    out.raw(R"(,"gradedToday":)");
    out.integer(progress.graded_today);
    out.raw(R"(,"recall":)");
    // No recall figure is written as null, which keeps it distinct from a recall of 0.
    if (progress.recall) {
        out.real(*progress.recall);
    } else {
        out.raw("null");
    }
    out.raw(R"(,"forecast":[)");
    for (std::size_t i = 0; i < progress.forecast.size(); ++i) {
        out.raw(i == 0 ? R"({"day":)" : R"(,{"day":)");
        // A forecast entry holds the day first and its count second; the day becomes calendar text
        // only here, and the pointer is used within this one expression.
        out.string(learning::civil_text(progress.forecast[i].first).data());
        out.raw(R"(,"count":)");
        out.integer(progress.forecast[i].second);
        out.raw("}");
    }
    out.raw(R"(],"relearning":)");
    out.integer(progress.relearning);
    out.raw("}");
}

}  // namespace quillory::db
