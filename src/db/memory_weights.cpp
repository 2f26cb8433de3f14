/*
 * Keeps one adopted set of model weights in the word book and recomputes the graded words from the
 * grade log when that set changes. stored_weights answers with the defaults unless the single row
 * is there and passes parsed_weights. The log is the source of the rest: logged_grades reads it
 * word by word, grade_histories groups it, and adopt_weights replays it to rewrite both the log's
 * undo columns and word_memory. The table has to be made by create_memory_weight_tables before
 * weights are read or adopted.
 */
#include "db/memory_weights.hpp"

#include <nlohmann/json.hpp>

#include "db/schema_version.hpp"

namespace quillory::db {
namespace {

// One row once a fit is adopted; none while the defaults are in use.
constexpr const char* weights_table = R"(CREATE TABLE IF NOT EXISTS memory_weights (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    weights TEXT NOT NULL,
    fitted_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    reviews INTEGER NOT NULL
))";

// The schema version from which the book holds the model's weights.
constexpr std::int64_t weights_kept = 2;
// Stops the build if the version stamped on a book below were higher than the one the program
// holds as current.
static_assert(weights_kept <= current_schema_version);

std::optional<learning::Weights> parsed_weights(const std::string& text) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so fails the next check instead of throwing. The size check there also keeps parsed[i]
    // in range in the loop.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_array() || parsed.size() != learning::default_weights.size()) return std::nullopt;
    learning::Weights weights{};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (!parsed[i].is_number()) return std::nullopt;
        weights[i] = parsed[i].get<double>();
    }
    // The right count of numbers is not enough: the values must pass the same check adopt_weights
    // makes before it stores them.
    if (learning::weights_problem(weights)) return std::nullopt;
    return weights;
}

// The desired chance of recall, from which the replay sets due days. Without a stored row it is
// 0.9, which must stay equal to the default in Preferences.
Result<double> retention(Connection& connection) {
    auto query = connection.cached("SELECT retention FROM review_preferences WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return 0.9;
    return (*query)->real(0);
}

// The row's id travels with the grade so that the replay can update that very row and point the
// word's next grade back to it.
struct LoggedGrade {
    std::int64_t id = 0;
    std::int64_t word_id = 0;
    learning::DayGrade graded;
};

// Callers rely on the order: a word's grades stand next to each other, oldest id first. The whole
// log is copied out, so adopt_weights walks the copy while it updates the table.
Result<std::vector<LoggedGrade>> logged_grades(Connection& connection) {
    auto query = connection.cached("SELECT id, word_id, grade, day FROM grade_log ORDER BY word_id, id");
    if (!query) return std::move(query).take_error();
    std::vector<LoggedGrade> grades;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        std::array<std::int64_t, 4> values{};
        for (int column = 0; column < 4; ++column) {
            auto value = row.integer(column);
            if (!value) return std::move(value).take_error();
            values[static_cast<std::size_t>(column)] = *value;
        }
        // A grade outside the model's four (another tool's row) counts as the nearest one.
        const auto grade = static_cast<learning::Grade>(std::clamp<std::int64_t>(values[2], 1, 4));
        // The query gives the grade before the day, DayGrade takes the day first. A row (12, 5, 9,
        // 200) becomes grade 12 of word 5, on day 200, with 9 clamped to 4.
        grades.push_back({values[0], values[1], {values[3], grade}});
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return grades;
}

}  // namespace

// A book already at this version or a later one only gets the table if it lacks it, and its
// version is not set back. For an older book the table and the version are committed together, so
// the version cannot promise a table that was not made.
Result<void> create_memory_weight_tables(Connection& connection) {
    auto version = schema_version(connection);
    if (!version) return std::move(version).take_error();
    if (*version >= weights_kept) return connection.execute_batch(weights_table);
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    if (auto made = connection.execute_batch(weights_table); !made) return made;
    if (auto stored = set_schema_version(connection, weights_kept); !stored) return stored;
    return transaction->commit();
}

// A missing row and an unusable one give the same answer: default weights, fitted false, no
// reviews. Only a failed read is an error.
Result<StoredWeights> stored_weights(Connection& connection) {
    auto query = connection.cached("SELECT weights, fitted_at, reviews FROM memory_weights WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    StoredWeights stored;
    if (*step == Step::Done) return stored;
    auto text = (*query)->text(0);
    if (!text) return std::move(text).take_error();
    // Weights another tool wrote out of shape are not the learner's: the defaults stand in.
    const auto weights = parsed_weights(*text);
    if (!weights) return stored;
    stored.weights = *weights;
    stored.fitted = true;
    if (auto at = (*query)->read_optional_text(1, stored.fitted_at); !at) return std::move(at).take_error();
    auto reviews = (*query)->integer(2);
    if (!reviews) return std::move(reviews).take_error();
    stored.reviews = *reviews;
    return stored;
}

// An aggregate without grouping yields one row even for an empty log, so the step is not compared
// with Done. Grades on words 4, 4 and 9 count as 3 grades and 2 words.
Result<GradeCounts> grade_counts(Connection& connection) {
    auto query = connection.cached("SELECT count(*), count(DISTINCT word_id) FROM grade_log");
    if (!query) return std::move(query).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    auto grades = (*query)->integer(0);
    if (!grades) return std::move(grades).take_error();
    auto words = (*query)->integer(1);
    if (!words) return std::move(words).take_error();
    return GradeCounts{*grades, *words};
}

// Only the four selected fields are filled in; the grades and lapses of a WordState are not read
// here.
Result<std::vector<learning::WordState>> graded_states(Connection& connection) {
    auto query = connection.cached(
        "SELECT m.stability, m.difficulty, m.last_day, m.due_day FROM word_memory m\n"
        "WHERE NOT EXISTS (SELECT 1 FROM known_words k WHERE k.word_id = m.word_id)");
    if (!query) return std::move(query).take_error();
    std::vector<learning::WordState> states;
    auto listed = each_row(**query, [&](const Statement& row) -> Result<void> {
        learning::WordState state;
        auto stability = row.real(0);
        auto difficulty = row.real(1);
        auto last_day = row.integer(2);
        auto due_day = row.integer(3);
        if (!stability || !difficulty || !last_day || !due_day) return fail("A word's memory could not be read");
        state.stability = *stability;
        state.difficulty = *difficulty;
        state.last_day = *last_day;
        state.due_day = *due_day;
        states.push_back(state);
        return {};
    });
    if (!listed) return std::move(listed).take_error();
    return states;
}

// Starts a new history whenever the word id changes, which works only because logged_grades sorts
// by word. Rows of words 3, 3 and 8 give two histories, of two grades and one.
Result<std::vector<learning::GradeHistory>> grade_histories(Connection& connection) {
    auto grades = logged_grades(connection);
    if (!grades) return std::move(grades).take_error();
    std::vector<learning::GradeHistory> words;
    std::int64_t word_id = 0;
    for (const LoggedGrade& logged : *grades) {
        if (words.empty() || logged.word_id != word_id) {
            words.emplace_back();
            word_id = logged.word_id;
        }
        words.back().push_back(logged.graded);
    }
    return words;
}

Result<void> adopt_weights(Connection& connection, const std::optional<learning::Weights>& weights,
                           std::int64_t reviews) {
    if (weights) {
        // Checked before the transaction opens, so refused weights change nothing.
        if (auto problem = learning::weights_problem(*weights)) return fail(*problem);
    }
    const learning::Weights& model = weights ? *weights : learning::default_weights;
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();

    // The fixed id 1 makes a new fit replace the old one. Deleting the row is what brings
    // stored_weights back to the defaults; reviews is not used then.
    if (weights) {
        auto store = connection.cached(
            "INSERT OR REPLACE INTO memory_weights (id, weights, fitted_at, reviews) VALUES (1, ?1, CURRENT_TIMESTAMP, ?2)");
        if (!store) return std::move(store).take_error();
        if (auto bound = bind_all(**store, nlohmann::json(*weights).dump(), reviews); !bound) return bound;
        if (auto done = run_to_end(**store); !done) return done;
    } else if (auto cleared = connection.execute_batch("DELETE FROM memory_weights"); !cleared) {
        return cleared;
    }

    auto desired = retention(connection);
    if (!desired) return std::move(desired).take_error();
    auto grades = logged_grades(connection);
    if (!grades) return std::move(grades).take_error();

    // What each grade would give back on undo is the memory the new model had before it.
    auto log = connection.cached(
        "UPDATE grade_log SET elapsed_days = ?2, stability_before = ?3, difficulty_before = ?4,\n"
        "    last_graded_at_before = (SELECT graded_at FROM grade_log WHERE id = ?5), last_day_before = ?6,\n"
        "    due_day_before = ?7, grades_before = ?8, lapses_before = ?9\n"
        "WHERE id = ?1");
    if (!log) return std::move(log).take_error();
    auto memory = connection.cached(
        "UPDATE word_memory SET stability = ?2, difficulty = ?3, last_day = ?4, due_day = ?5, grades = ?6, lapses = ?7\n"
        "WHERE word_id = ?1");
    if (!memory) return std::move(memory).take_error();

    // The memory the word had going into the current grade, empty at its first. previous_id has a
    // meaning only while this is set.
    std::optional<learning::WordState> before;
    std::int64_t previous_id = 0;
    for (std::size_t i = 0; i < grades->size(); ++i) {
        const LoggedGrade& logged = (*grades)[i];
        // Without this reset a word's first grade would be played on top of the memory of the word
        // before it.
        if (i > 0 && (*grades)[i - 1].word_id != logged.word_id) before.reset();
        const auto step = learning::grade_step(before, logged.graded.grade, logged.graded.day, *desired, model);
        (*log)->reset();
        const auto value = [&](auto field) { return before ? std::optional(field(*before)) : std::nullopt; };
        // This must use the memory from before the grade, so it runs ahead of the assignment to
        // before. At a word's first grade the earlier values are empty, and the lookup by ?5 finds
        // no earlier row.
        auto bound = bind_all(**log, logged.id, step.elapsed_days,
                              value([](const learning::WordState& s) { return s.stability; }),
                              value([](const learning::WordState& s) { return s.difficulty; }),
                              before ? std::optional<std::int64_t>(previous_id) : std::nullopt,
                              value([](const learning::WordState& s) { return s.last_day; }),
                              value([](const learning::WordState& s) { return s.due_day; }),
                              value([](const learning::WordState& s) { return s.grades; }),
                              value([](const learning::WordState& s) { return s.lapses; }));
        if (!bound) return bound;
        if (auto done = run_to_end(**log); !done) return done;
        before = step.after;
        previous_id = logged.id;

        // The end of the list is tested first, so the next entry is never read past it. For words
        // 3, 3 and 8 word_memory is written after the second and third grades; the memory between
        // the first two goes only to the log.
        const bool last_of_word = i + 1 == grades->size() || (*grades)[i + 1].word_id != logged.word_id;
        if (!last_of_word) continue;
        (*memory)->reset();
        const learning::WordState& now = step.after;
        if (auto stored = bind_all(**memory, logged.word_id, now.stability, now.difficulty, now.last_day, now.due_day,
                                   now.grades, now.lapses);
            !stored) {
            return stored;
        }
        if (auto done = run_to_end(**memory); !done) return done;
    }
    return transaction->commit();
}

}  // namespace quillory::db
