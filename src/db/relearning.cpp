/*
 * Keeps a queue in SQLite of words graded Again, each with its place in a list of steps and the
 * local minute it falls due. Grading, undoing a grade and showing a word read the stored steps
 * first, then write the word's single row anew, delete it or leave things as they are. The rule
 * for moving between steps lives in step_after, which both a live grade and the replay after an
 * undo go through. The reminder queries pass over known words and words of inactive topics but
 * leave their rows in place.
 */
#include "db/relearning.hpp"

#include <nlohmann/json.hpp>

namespace quillory::db {
namespace {

// The CHECK holds the preferences to one row, and none is inserted here: a missing row is how
// read_relearning_steps knows to answer the defaults.
constexpr const char* relearning_schema = R"(CREATE TABLE IF NOT EXISTS relearning_preferences (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    steps TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS relearning (
    word_id INTEGER PRIMARY KEY,
    step INTEGER NOT NULL,
    due_minute INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS relearning_by_due ON relearning (due_minute);
CREATE TRIGGER IF NOT EXISTS forget_relearning AFTER DELETE ON words
BEGIN
    DELETE FROM relearning WHERE word_id = old.id;
END)";

// A word in relearning that may come as a reminder: of an active topic and not known.
constexpr const char* eligible_relearning =
    "FROM relearning r\n"
    "JOIN words w ON w.id = r.word_id\n"
    "JOIN topics t ON w.topic = t.topic\n"
    "WHERE t.is_active = 1\n"
    "AND NOT EXISTS (SELECT 1 FROM known_words k WHERE k.word_id = w.id)";

// Steps another tool wrote out of shape are not the learner's: the defaults stand in.
std::vector<std::int64_t> parsed_steps(const std::string& text) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is no array
    // and so ends in the defaults. An empty array passes the checks and stays empty, leaving no
    // step to put a word on.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_array() || parsed.size() > max_relearning_steps) return default_relearning_steps;
    std::vector<std::int64_t> steps;
    for (const auto& step : parsed) {
        if (!step.is_number_integer()) return default_relearning_steps;
        const auto minutes = step.get<std::int64_t>();
        // One bad entry rejects the whole list: [5, 0] gives {10}, not {5}.
        if (minutes < 1 || minutes > max_relearning_step) return default_relearning_steps;
        steps.push_back(minutes);
    }
    return steps;
}

Result<bool> spaced_on(Connection& connection) {
    auto query = connection.cached("SELECT spaced FROM review_preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto spaced = first_integer(**query);
    if (!spaced) return std::move(spaced).take_error();
    return spaced->value_or(0) != 0;
}

// The word is the primary key, so REPLACE overwrites its step and due minute together and a word
// never waits on two steps.
Result<void> put_on_step(Connection& connection, std::int64_t word_id, std::size_t step, std::int64_t due_minute) {
    auto store = connection.cached("INSERT OR REPLACE INTO relearning (word_id, step, due_minute) VALUES (?1, ?2, ?3)");
    if (!store) return std::move(store).take_error();
    if (auto bound = bind_all(**store, word_id, static_cast<std::int64_t>(step), due_minute); !bound) return bound;
    return run_to_end(**store);
}

// Deleting a word that has no row succeeds, so callers need not look first.
Result<void> out_of_relearning(Connection& connection, std::int64_t word_id) {
    auto remove = connection.cached("DELETE FROM relearning WHERE word_id = ?1");
    if (!remove) return std::move(remove).take_error();
    if (auto bound = bind_all(**remove, word_id); !bound) return bound;
    return run_to_end(**remove);
}

// The step after a grade, from the step before it (none: not in relearning).
std::optional<std::size_t> step_after(std::optional<std::size_t> before, learning::Grade grade, std::size_t steps) {
    // Steps count from 0. With two steps, Again gives 0 from anywhere, Good moves 0 to 1, and Good
    // on 1 gives nothing, which means out. A Good on a word outside relearning keeps it outside,
    // and with no steps even an Again does not bring it in.
    if (steps == 0) return std::nullopt;
    if (grade == learning::Grade::Again) return 0;
    if (!before || *before + 1 >= steps) return std::nullopt;
    return *before + 1;
}

}  // namespace

Result<void> create_relearning_tables(Connection& connection) { return connection.execute_batch(relearning_schema); }

Result<std::vector<std::int64_t>> read_relearning_steps(Connection& connection) {
    auto query = connection.cached("SELECT steps FROM relearning_preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return default_relearning_steps;
    auto text = (*query)->text(0);
    if (!text) return std::move(text).take_error();
    return parsed_steps(*text);
}

Result<void> write_relearning_steps(Connection& connection, const std::vector<std::int64_t>& steps) {
    auto store = connection.cached("INSERT OR REPLACE INTO relearning_preferences (id, steps) VALUES (1, ?1)");
    if (!store) return std::move(store).take_error();
    if (auto bound = bind_all(**store, nlohmann::json(steps).dump()); !bound) return bound;
    if (auto done = run_to_end(**store); !done) return done;
    // Words already on a step that no longer exists finish relearning.
    auto trim = connection.cached("DELETE FROM relearning WHERE step >= ?1");
    // The steps count from 0, so a list of two keeps rows on 0 and 1 and drops the rest, and an
    // empty list clears the table. Rows that stay keep the due minute worked out from the old
    // steps.
    if (!trim) return std::move(trim).take_error();
    if (auto bound = bind_all(**trim, static_cast<std::int64_t>(steps.size())); !bound) return bound;
    return run_to_end(**trim);
}

// Day 1 at 01:01:30 is 1440 + 3690 / 60 = 1501. The seconds are dropped, so a step can end up to a
// minute early by the clock.
std::int64_t local_minute(const learning::LocalMoment& moment) {
    return moment.civil_day * 1440 + moment.seconds_of_day / 60;
}

Result<bool> relearn_after_grade(Connection& connection, std::int64_t word_id, learning::Grade grade,
                                 const learning::LocalMoment& now) {
    auto spaced = spaced_on(connection);
    if (!spaced) return std::move(spaced).take_error();
    auto steps = read_relearning_steps(connection);
    if (!steps) return std::move(steps).take_error();
    auto current = connection.cached("SELECT step FROM relearning WHERE word_id = ?1");
    if (!current) return std::move(current).take_error();
    if (auto bound = bind_all(**current, word_id); !bound) return std::move(bound).take_error();
    auto found = first_integer(**current);
    if (!found) return std::move(found).take_error();
    std::optional<std::size_t> before;
    if (*found) before = static_cast<std::size_t>(std::max<std::int64_t>(**found, 0));
    // With spaced repetition off there is no next step whatever the grade, so a word still in
    // relearning is taken out by its next grade.
    const auto next = *spaced ? step_after(before, grade, steps->size()) : std::nullopt;
    if (!next) {
        if (!before) return false;
        if (auto done = out_of_relearning(connection, word_id); !done) return std::move(done).take_error();
        return true;
    }
    // The index is in range because step_after gives only steps below the size. With steps {10,
    // 60}, a Good on step 0 at minute 1501 stores step 1, due at 1561.
    if (auto done = put_on_step(connection, word_id, *next, local_minute(now) + (*steps)[*next]); !done) {
        return std::move(done).take_error();
    }
    return true;
}

Result<void> relearn_after_undo(Connection& connection, std::int64_t word_id, std::int64_t today,
                                const learning::LocalMoment& now) {
    auto spaced = spaced_on(connection);
    if (!spaced) return std::move(spaced).take_error();
    auto steps = read_relearning_steps(connection);
    if (!steps) return std::move(steps).take_error();
    // The grade taken back must already be gone from grade_log, or the replay would count it
    // again. Order by id is the order the grades were made in.
    auto grades = connection.cached("SELECT grade FROM grade_log WHERE word_id = ?1 AND day = ?2 ORDER BY id");
    if (!grades) return std::move(grades).take_error();
    if (auto bound = bind_all(**grades, word_id, today); !bound) return bound;
    // The replay starts outside relearning, whatever row the word has now. With steps {10, 60},
    // remaining grades Again and Good end on step 1, due 60 minutes from now.
    std::optional<std::size_t> step;
    auto walked = each_row(**grades, [&](const Statement& row) -> Result<void> {
        auto grade = row.integer(0);
        if (!grade) return std::move(grade).take_error();
        step = step_after(step, *grade == 1 ? learning::Grade::Again : learning::Grade::Good, steps->size());
        return {};
    });
    if (!walked) return walked;
    if (!*spaced || !step) return out_of_relearning(connection, word_id);
    return put_on_step(connection, word_id, *step, local_minute(now) + (*steps)[*step]);
}

Result<std::optional<std::int64_t>> next_relearning_minute(Connection& connection) {
    // The earliest minute may already lie in the past, when a word is overdue.
    auto query = connection.cached(std::string("SELECT min(r.due_minute) ") + eligible_relearning);
    if (!query) return std::move(query).take_error();
    return first_integer(**query);
}

Result<std::optional<Word>> due_relearning_word(Connection& connection, const learning::LocalMoment& now) {
    // Equal due minutes are settled by the lower word id, so the choice is repeatable. Reading
    // changes nothing: the same word is answered until relearning_shown, a grade or another change
    // moves it.
    auto query = connection.cached(
        std::string("SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at ") +
        eligible_relearning + "\nAND r.due_minute <= ?1\nORDER BY r.due_minute, r.word_id\nLIMIT 1");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_all(**query, local_minute(now)); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<Word>();
    auto word = read_word(**query);
    if (!word) return std::move(word).take_error();
    return std::optional<Word>(std::move(*word));
}

Result<void> relearning_shown(Connection& connection, std::int64_t word_id, const learning::LocalMoment& now) {
    auto steps = read_relearning_steps(connection);
    if (!steps) return std::move(steps).take_error();
    auto current = connection.cached("SELECT step FROM relearning WHERE word_id = ?1");
    if (!current) return std::move(current).take_error();
    if (auto bound = bind_all(**current, word_id); !bound) return bound;
    auto found = first_integer(**current);
    if (!found) return std::move(found).take_error();
    // A word outside relearning is left alone, so showing one never puts it on a step.
    if (!*found) return {};
    const auto step = static_cast<std::size_t>(std::max<std::int64_t>(**found, 0));
    // The stored step can lie past the list, for instance when the defaults stand in for steps
    // that could not be read, and must not index it.
    if (step >= steps->size()) return out_of_relearning(connection, word_id);
    // The step stays and only the due minute moves: step 0 of {10}, shown at minute 1501, is due
    // again at 1511.
    return put_on_step(connection, word_id, step, local_minute(now) + (*steps)[step]);
}

Result<std::int64_t> relearning_count(Connection& connection) {
    // The due minute is not asked about, so words still waiting out their step are counted too.
    auto query = connection.cached(std::string("SELECT count(*) ") + eligible_relearning);
    if (!query) return std::move(query).take_error();
    auto count = first_integer(**query);
    if (!count) return std::move(count).take_error();
    return count->value_or(0);
}

}  // namespace quillory::db
