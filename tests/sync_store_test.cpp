// Keeping word books in step: real books on real files, their changes handed between them in
// memory as the folder would carry them, and every order of reading ending in the same book.
#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/backups.hpp"
#include "db/learning.hpp"
#include "db/memory_weights.hpp"
#include "db/operations.hpp"
#include "db/reviews.hpp"
#include "db/speech.hpp"
#include "db/sync_store.hpp"
#include "db/word_lists.hpp"
#include "db/word_store.hpp"
#include "support/temp_dir.hpp"

namespace quillory::test {
namespace {

// Checks that word books which exchange their changes end up equal, whichever way the change files
// travel. A Book is a real database with a hand-driven wall clock; a World holds several of them
// plus the files they wrote. A MergeCase scripts edits on computers that may not have read one
// another yet, and the Merging test then settles the world, compares dumps, and replays the same
// files into fresh books in many orders and one change at a time. The single tests after it cover
// snapshots, switching sync on and off, batches, malformed changes, restored backups and undo by
// log line. Stamps follow the clock that take and apply hand over, so a script orders edits by
// when files are written.
constexpr std::int64_t start_ms = 1'790'000'000'000;  // early 2026
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
// A day number passed straight to the grading calls. It is not computed from the wall clock, so
// moving a book's wall_ms leaves the days of its grades alone.
constexpr std::int64_t today = 20'400;

// The first column of the first row as SQLite renders it as text, whatever its type.
std::string scalar(db::Connection& c, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // A failing query comes back as text instead of stopping the test, so it surfaces as a
    // readable mismatch in the comparison that asked for it.
    if (sqlite3_prepare_v2(c.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        return std::string("error: ") + sqlite3_errmsg(c.handle());
    }
    // Finalizes the statement on each return below. The text SQLite hands out dies with the
    // statement, which is why it is copied into a string before returning.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return "<none>";
    if (step != SQLITE_ROW) return std::string("error: ") + sqlite3_errmsg(c.handle());
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    return text == nullptr ? "<null>" : std::string(reinterpret_cast<const char*>(text));
}

// One computer: its own book in its own folder, keeping in step through a folder that is never
// touched here, and a wall clock of its own.
struct Book {
    // Throws where a test would use ASSERT, because gtest's fatal assertions cannot be used in a
    // constructor. The machine key is built from the name, so books with different names count as
    // different machines, and sync is already on before the first word is added.
    explicit Book(std::string name_, std::int64_t wall = start_ms) : name(std::move(name_)), wall_ms(wall) {
        auto opened = db::open_word_book(dir.path());
        if (!opened) throw std::runtime_error(opened.error());
        c = std::make_unique<db::Connection>(std::move(*opened));
        auto set = db::set_sync_settings(*c, std::string("/folder"), name, "host", "machine-" + name);
        if (!set) throw std::runtime_error(set.error());
        computer = set->computer_id;
    }

    // What this computer wrote since it last did, as one change file would carry it.
    sync::Changes take() {
        // The clock moves a second before each write, so two files of one book are never handed
        // the same wall time. Scripts count on this: a book at start + 3000 writes its next file
        // at start + 4000.
        wall_ms += 1000;
        // The limit is far above what a test produces, so one call yields the whole backlog as a
        // single file.
        auto pending = db::take_pending_changes(*c, 1'000'000, wall_ms);
        EXPECT_TRUE(pending) << pending.error();
        if (!pending) return {};
        // Without this mark the next take would return the same changes again. EXPECT is used
        // rather than ASSERT because the function returns a value.
        EXPECT_TRUE(db::mark_changes_written(*c, pending->up_to));
        return std::move(pending->changes);
    }

    // Reading also moves the clock by a second. In a settled world of two, a book writes once and
    // reads two files, so it ends 3000 ms further on. A failed apply is reported and gives an
    // empty outcome, and the test carries on.
    db::ApplyOutcome apply(const sync::Changes& changes) {
        wall_ms += 1000;
        auto applied = db::apply_changes(*c, changes, wall_ms);
        EXPECT_TRUE(applied) << applied.error();
        return applied ? *applied : db::ApplyOutcome{};
    }

    std::string q(const std::string& sql) { return scalar(*c, sql); }

    // The book as a learner would compare it: names and texts, never local row ids.
    std::string dump() {
        return q("SELECT coalesce(group_concat(line, char(10)), '') FROM ("
                 "SELECT 'topic ' || t.topic || ' on=' || t.is_active || ' lang=' || coalesce(l.language, '-') AS line "
                 "FROM topics t LEFT JOIN topic_languages l ON l.topic_id = t.id "
                 "UNION ALL SELECT 'word ' || topic || '/' || word || '/' || meaning || ' known=' || "
                 "  EXISTS (SELECT 1 FROM known_words k WHERE k.word_id = words.id) || ' at=' || created_at FROM words "
                 "UNION ALL SELECT 'grade ' || w.topic || '/' || w.word || ' ' || group_concat(g.grade || '@' || g.day || "
                 "  ':' || printf('%.12g', coalesce(g.stability_before, -1)), ',') FROM "
                 "  (SELECT * FROM grade_log ORDER BY id) g JOIN words w ON w.id = g.word_id GROUP BY w.id "
                 "UNION ALL SELECT 'memory ' || w.topic || '/' || w.word || printf(' %.12g %.12g', m.stability, "
                 "  m.difficulty) || ' ' || m.last_day || ' ' || m.due_day || ' ' || m.grades || ' ' || m.lapses "
                 "  FROM word_memory m JOIN words w ON w.id = m.word_id "
                 "UNION ALL SELECT 'prefs ' || retention || ' ' || spaced || ' ' || quiz FROM review_preferences "
                 "UNION ALL SELECT 'steps ' || steps FROM relearning_preferences "
                 "UNION ALL SELECT 'weights ' || weights FROM memory_weights "
                 "ORDER BY line)");
    }

    // Declared first so that it exists before the constructor body opens the book in it, and is
    // destroyed last, after the connection has closed its files.
    const TempDir dir;
    std::string name;
    // Scripts move this by hand to decide whose edit is later. The same edits with other clock
    // values can have another winner.
    std::int64_t wall_ms;
    std::unique_ptr<db::Connection> c;
    // A copy of the id taken when the book was set up. It does not follow later changes of the
    // settings, so a test that gives the book a new id must refresh it.
    std::string computer;
};

// Row ids are local to a book, so ask the book that is about to be changed. A word that is not
// there gives 0, and of several rows with the same spelling the newest is taken. The word goes
// into the SQL as it stands and must not contain a single quote.
std::int64_t id_of(Book& book, const std::string& word) {
    return std::stoll(book.q("SELECT coalesce(max(id), 0) FROM words WHERE word = '" + word + "'"));
}

std::int64_t topic_id(Book& book, const std::string& topic) {
    return std::stoll(book.q("SELECT coalesce(max(id), 0) FROM topics WHERE topic = '" + topic + "'"));
}

// The ASSERT leaves just this helper, not its caller. The Merging test therefore checks for fatal
// failures once its script has returned.
void grade(Book& book, const std::string& word, learning::Grade g, std::int64_t day = today) {
    auto graded = db::grade_word(*book.c, id_of(book, word), g, day);
    ASSERT_TRUE(graded) << graded.error();
}

// Computers and every change file they wrote, in the order written.
struct World {
    std::vector<std::unique_ptr<Book>> books;
    // Nothing is ever removed, and files with no changes are kept too. Each settle thus offers the
    // full history again, including files a book has already read or wrote itself.
    std::vector<sync::Changes> files;

    Book& operator[](std::size_t i) { return *books[i]; }

    // Books are named a, b, c by index. The skew list may be shorter than the count; books beyond
    // its end start at start_ms.
    explicit World(std::size_t count, std::vector<std::int64_t> skew = {}) {
        for (std::size_t i = 0; i < count; ++i) {
            books.push_back(std::make_unique<Book>(std::string(1, static_cast<char>('a' + i)),
                                                   start_ms + (i < skew.size() ? skew[i] : 0)));
        }
    }

    // Returns a copy, because a reference into the vector would dangle once a later write makes it
    // grow.
    sync::Changes write(std::size_t from) {
        files.push_back(books[from]->take());
        return files.back();
    }

    // `from` writes a file and `to` reads it.
    void send(std::size_t from, std::size_t to) { books[to]->apply(write(from)); }

    // Every computer writes, then every computer reads every file.
    void settle() {
        // All writing comes before any reading, so edits made on different computers are stamped
        // without knowledge of each other. Reading in between would let one book's clock learn
        // from another's file and blur the conflict that the script set up.
        for (std::size_t i = 0; i < books.size(); ++i) write(i);
        for (auto& book : books) {
            for (const auto& file : files) book->apply(file);
        }
    }
};

using Script = std::function<void(World&)>;
using Check = std::function<void(Book&)>;

// The script leaves the books out of step, and the check states what each of them must hold after
// settling. Comparing dumps alone would pass if the books agreed on a wrong result.
struct MergeCase {
    const char* name;
    std::size_t computers;
    Script script;
    Check check;
    // Offsets of the starting clocks in milliseconds, by computer; empty means that they agree.
    std::vector<std::int64_t> skew = {};
};

void add(Book& book, const std::string& word, const std::string& meaning, const std::string& topic = "Verbs") {
    ASSERT_TRUE(db::add_word(*book.c, word, meaning, topic));
}

// gtest finds this by argument-dependent lookup and prints the case's name in failures; otherwise
// it would dump the raw bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

const std::vector<MergeCase>& merge_cases() {
    using learning::Grade;
    // Built on first use, so the list does not depend on the order in which statics are
    // initialised.
    static const std::vector<MergeCase> cases = {
        {"the same word added on both is one word", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             add(w[1], "gehen", "to go");
             add(w[1], "laufen", "to run");
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT count(*) FROM topics"), "1");
             EXPECT_EQ(b.q("SELECT group_concat(word, ',') FROM (SELECT word FROM words ORDER BY word)"), "gehen,laufen");
         }},
        {"a list import on both sides is one list", 2,
         [](World& w) {
             const std::vector<db::NewWord> list = {{"gehen", "to go", "Verbs"}, {"sehen", "to see", "Verbs"},
                                                    {"Haus", "house", "Nouns"}};
             ASSERT_TRUE(db::add_words(*w[0].c, list));
             ASSERT_TRUE(db::add_words(*w[1].c, {list[0], list[2], {"Baum", "tree", "Nouns"}}));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT group_concat(topic, ',') FROM (SELECT topic FROM topics ORDER BY topic)"), "Nouns,Verbs");
             EXPECT_EQ(b.q("SELECT group_concat(word, ',') FROM (SELECT word FROM words ORDER BY word)"),
                       "Baum,Haus,gehen,sehen");
         }},
        {"the same word with other meanings stays two words", 2,
         [](World& w) {
             add(w[0], "Bank", "bench");
             add(w[1], "Bank", "bank");
         },
         [](Book& b) { EXPECT_EQ(b.q("SELECT count(*) FROM words"), "2"); }},
        {"edits of one field: the later wins", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::update_word(*w[0].c, id_of(w[0], "gehen"), "gehen", "to walk"));
             w.write(0);
             // After settling, both clocks stand at start + 3000. The first computer has just
             // written at 4000; with these 5000 added, the second writes at 9000 in the final
             // settle. Without them both files would be handed the clock 4000, and the clocks
             // could not tell which edit is later.
             w[1].wall_ms += 5000;
             ASSERT_TRUE(db::update_word(*w[1].c, id_of(w[1], "gehen"), "gehen", "to leave"));
         },
         [](Book& b) { EXPECT_EQ(b.q("SELECT meaning FROM words"), "to leave"); }},
        {"edits of two fields both stay", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             // Each update passes both texts but alters just one. The expected "gehn/to walk"
             // comes out only if unchanged fields are not treated as edits; otherwise one
             // computer's old text would overwrite the other's new one.
             ASSERT_TRUE(db::update_word(*w[0].c, id_of(w[0], "gehen"), "gehn", "to go"));
             ASSERT_TRUE(db::update_word(*w[1].c, id_of(w[1], "gehen"), "gehen", "to walk"));
         },
         [](Book& b) { EXPECT_EQ(b.q("SELECT word || '/' || meaning FROM words"), "gehn/to walk"); }},
        {"an edit before a delete: the delete wins", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::update_word(*w[0].c, id_of(w[0], "gehen"), "gehen", "to walk"));
             w.write(0);
             // The same clock arithmetic as in the edit case: the edit is written at start + 4000
             // and the delete at start + 9000.
             w[1].wall_ms += 5000;
             ASSERT_TRUE(db::delete_word(*w[1].c, id_of(w[1], "gehen")));
         },
         [](Book& b) { EXPECT_EQ(b.q("SELECT count(*) FROM words"), "0"); }},
        {"a delete before an edit: the edit brings the word back with its grades", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             grade(w[0], "gehen", Grade::Good);
             w.settle();
             ASSERT_TRUE(db::delete_word(*w[0].c, id_of(w[0], "gehen")));
             w.write(0);
             w[1].wall_ms += 5000;
             // The second computer still has the word, because the delete has been written but not
             // read. Nobody grades the word again, so the grade and the memory row that the check
             // looks for must come back from what was already known.
             ASSERT_TRUE(db::update_word(*w[1].c, id_of(w[1], "gehen"), "gehen", "to walk"));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT meaning FROM words"), "to walk");
             EXPECT_EQ(b.q("SELECT count(*) FROM grade_log"), "1");
             EXPECT_EQ(b.q("SELECT grades FROM word_memory"), "1");
         }},
        {"known on one side, an edit on the other", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::set_word_known(*w[0].c, id_of(w[0], "gehen"), true));
             ASSERT_TRUE(db::update_word(*w[1].c, id_of(w[1], "gehen"), "gehen", "to walk"));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT count(*) FROM known_words"), "1");
             EXPECT_EQ(b.q("SELECT meaning FROM words"), "to walk");
         }},
        {"a rename moves the other computer's new word with it", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::rename_topic(*w[0].c, topic_id(w[0], "Verbs"), "Verben"));
             // This book has not read the rename, so it files the word under "Verbs". Changes
             // refer to a topic by its id and carry the name as a field of the topic, so the word
             // ends up under whichever name wins.
             add(w[1], "laufen", "to run");
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT group_concat(topic, ',') FROM topics"), "Verben");
             EXPECT_EQ(b.q("SELECT group_concat(DISTINCT topic) FROM words"), "Verben");
             EXPECT_EQ(b.q("SELECT count(*) FROM words"), "2");
         }},
        {"renames of one topic on both: the later name", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::rename_topic(*w[0].c, topic_id(w[0], "Verbs"), "Verben"));
             w.write(0);
             w[1].wall_ms += 5000;
             ASSERT_TRUE(db::rename_topic(*w[1].c, topic_id(w[1], "Verbs"), "Zeitwörter"));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT group_concat(topic, ',') FROM topics"), "Zeitwörter");
             EXPECT_EQ(b.q("SELECT topic FROM words"), "Zeitwörter");
         }},
        {"a rename onto a name the other made is one topic", 2,
         [](World& w) {
             add(w[0], "gehen", "to go", "Verbs");
             add(w[1], "laufen", "to run", "Verben");
             // There is no settle first: the two topics began separately under different names and
             // come to share one. The check wants a single topic holding both words, not two
             // topics with the same name.
             ASSERT_TRUE(db::rename_topic(*w[0].c, topic_id(w[0], "Verbs"), "Verben"));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT group_concat(topic, ',') FROM topics"), "Verben");
             EXPECT_EQ(b.q("SELECT count(*) FROM words WHERE topic = 'Verben'"), "2");
         }},
        {"a topic switched on, with its language, against a deleted word", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             add(w[0], "laufen", "to run");
             w.settle();
             // The check expects 1 after a single toggle, so a topic made by adding a word starts
             // switched off. The delete on the other side touches the same topic's words, but must
             // not disturb its switch or language.
             ASSERT_TRUE(db::toggle_topic(*w[0].c, "Verbs"));
             ASSERT_TRUE(db::set_topic_language(*w[0].c, topic_id(w[0], "Verbs"), std::string("de-DE")));
             ASSERT_TRUE(db::delete_word(*w[1].c, id_of(w[1], "laufen")));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT is_active FROM topics"), "1");
             EXPECT_EQ(b.q("SELECT language FROM topic_languages"), "de-DE");
             EXPECT_EQ(b.q("SELECT group_concat(word) FROM words"), "gehen");
         }},
        {"a topic deleted on one side while the other adds to it", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::delete_topic(*w[0].c, topic_id(w[0], "Verbs")));
             // The word is added to a topic whose deletion this book has not seen. Unlike the late
             // edit that revives a deleted word, the addition does not bring the topic back, and
             // the word goes with it.
             add(w[1], "laufen", "to run");
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT count(*) FROM topics"), "0");
             EXPECT_EQ(b.q("SELECT count(*) FROM words"), "0");
         }},
        {"grades of one word on both on the same day are both kept and replayed", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             grade(w[0], "gehen", Grade::Good);
             grade(w[1], "gehen", Grade::Again);
             grade(w[1], "gehen", Grade::Good, today + 2);
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT count(*) FROM grade_log"), "3");
             EXPECT_EQ(b.q("SELECT grades FROM word_memory"), "3");
             // The replay of all three through the model, in time order.
             std::optional<learning::WordState> state;
             // The first two grades share a day and come from different computers, so their order
             // is read from the book, not assumed. The grade of two days later must be third,
             // which is why the index alone picks the day. Grades are single digits here, such as
             // 3 for Good and 1 for Again.
             const auto grades = b.q("SELECT group_concat(grade, '') FROM (SELECT grade FROM grade_log ORDER BY id)");
             for (std::size_t i = 0; i < grades.size(); ++i) {
                 state = learning::grade_step(state, static_cast<learning::Grade>(grades[i] - '0'),
                                              i < 2 ? today : today + 2, 0.9)
                             .after;
             }
             ASSERT_TRUE(state);
             EXPECT_EQ(b.q("SELECT due_day FROM word_memory"), std::to_string(state->due_day));
             std::array<char, 32> stability{};
             std::snprintf(stability.data(), stability.size(), "%.12g", state->stability);
             // Both sides are printed with the same 12-digit format, so the comparison does not
             // hang on the last bits of a double.
             EXPECT_EQ(b.q("SELECT printf('%.12g', stability) FROM word_memory"), stability.data());
         }},
        {"an undo on each side takes back only its own grade", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             grade(w[0], "gehen", Grade::Good);
             grade(w[1], "gehen", Grade::Again);
             w.settle();
             // Each takes back a grade the other has already read.
             grade(w[0], "gehen", Grade::Easy, today + 1);
             // The second computer must read Easy before it is taken back; otherwise the undo
             // would meet a grade that it never had. When it then adds Hard, its log is Good,
             // Again, Easy, Hard in some order of the first two. Its own undo removes Hard, and
             // the first computer's undo later removes Easy from before the end. That leaves 1 and
             // 3.
             w.send(0, 1);
             ASSERT_TRUE(db::undo_grade(*w[0].c));
             grade(w[1], "gehen", Grade::Hard, today + 2);
             w.send(1, 0);
             ASSERT_TRUE(db::undo_grade(*w[1].c));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT group_concat(grade, ',') FROM (SELECT grade FROM grade_log ORDER BY grade)"), "1,3");
             EXPECT_EQ(b.q("SELECT grades FROM word_memory"), "2");
         }},
        {"an undo of the other computer's grade", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             grade(w[0], "gehen", Grade::Good);
             w.settle();
             // The grade was made elsewhere and only read here. Taking back the last grade of a
             // word must also remove its memory row, which the check confirms with both counts at
             // 0.
             ASSERT_TRUE(db::undo_grade(*w[1].c));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT count(*) FROM grade_log"), "0");
             EXPECT_EQ(b.q("SELECT count(*) FROM word_memory"), "0");
         }},
        {"preferences and weights go over, and the memory follows the weights", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             grade(w[0], "gehen", Grade::Good);
             w.settle();
             db::Preferences preferences;
             preferences.spaced = true;
             preferences.retention = 0.85;
             ASSERT_TRUE(db::write_preferences(*w[1].c, preferences));
             learning::Weights weights = learning::default_weights;
             weights[0] = 0.3;
             // Only the second computer changes its retention and weights. The check recomputes
             // the due day with 0.85 and the new weights for both books, so reading the new values
             // must replay the grades already in the log.
             ASSERT_TRUE(db::adopt_weights(*w[1].c, weights, 40));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT retention || ' ' || spaced FROM review_preferences"), "0.85 1");
             EXPECT_EQ(b.q("SELECT reviews FROM memory_weights"), "40");
             learning::Weights weights = learning::default_weights;
             weights[0] = 0.3;
             const auto state = learning::grade_step(std::nullopt, learning::Grade::Good, today, 0.85, weights).after;
             EXPECT_EQ(b.q("SELECT due_day FROM word_memory"), std::to_string(state.due_day));
         }},
        {"three computers add, edit and grade one word", 3,
         [](World& w) {
             add(w[0], "gehen", "to go");
             add(w[1], "gehen", "to go");
             add(w[2], "gehen", "to go");
             grade(w[0], "gehen", Grade::Good);
             grade(w[1], "gehen", Grade::Good);
             grade(w[2], "gehen", Grade::Again);
             w.send(0, 1);
             ASSERT_TRUE(db::update_word(*w[1].c, id_of(w[1], "gehen"), "gehen", "to walk"));
             // The third computer still holds its own "to go" when this file brings the word as
             // "to walk". The two must be recognised as one word although their meanings now
             // differ. The first computer's file reaches it only in the final settle.
             w.send(1, 2);
             ASSERT_TRUE(db::set_word_known(*w[2].c, id_of(w[2], "gehen"), true));
         },
         [](Book& b) {
             EXPECT_EQ(b.q("SELECT count(*) || ' ' || min(meaning) FROM words"), "1 to walk");
             EXPECT_EQ(b.q("SELECT count(*) FROM grade_log"), "3");
             EXPECT_EQ(b.q("SELECT count(*) FROM known_words"), "1");
         }},
        {"a clock set back by a day still edits after what it saw", 2,
         [](World& w) {
             add(w[0], "gehen", "to go");
             w.settle();
             ASSERT_TRUE(db::update_word(*w[0].c, id_of(w[0], "gehen"), "gehen", "to walk"));
             const auto from_a = w.write(0);
             w[1].apply(from_a);
             ASSERT_TRUE(db::update_word(*w[1].c, id_of(w[1], "gehen"), "gehen", "to leave"));
             const auto written = w.write(1);
             // Calling back() on an empty vector is undefined, so both files are checked before
             // their last stamps are compared.
             ASSERT_FALSE(written.empty());
             ASSERT_FALSE(from_a.empty());
             // Its wall is a day behind, yet its stamp comes after the edit it saw.
             EXPECT_LT(w[1].wall_ms, start_ms);
             EXPECT_GT(written.back().stamp, from_a.back().stamp);
         },
         [](Book& b) { EXPECT_EQ(b.q("SELECT meaning FROM words"), "to leave"); },
         {0, -day_ms}},
    };
    return cases;
}

// Starts from the sorted order, which next_permutation needs in order to visit each arrangement
// once and then stop. Four files give 24 orders; a count of zero gives one empty order.
std::vector<std::vector<std::size_t>> orders(std::size_t count) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::vector<std::vector<std::size_t>> all;
    if (count <= 4) {
        do all.push_back(order);
        while (std::next_permutation(order.begin(), order.end()));
        return all;
    }
    // Beyond that, every rotation each way: every file comes first and last at least once.
    for (std::size_t r = 0; r < count; ++r) {
        std::vector<std::size_t> rotated(order);
        std::rotate(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(r), rotated.end());
        all.push_back(rotated);
        // Five files give 10 orders instead of 120. For example, r = 1 yields 1 2 3 4 0 and then 0
        // 4 3 2 1. Each order costs the caller a fresh book on disk.
        std::reverse(rotated.begin(), rotated.end());
        all.push_back(rotated);
    }
    return all;
}

class Merging : public testing::TestWithParam<MergeCase> {};

// Runs one case in stages: script, settling, agreement between the computers, and then outsiders
// who see nothing but the files. The outsiders show that the result follows from the changes
// themselves and not from what a writer already had in its book.
TEST_P(Merging, EveryComputerAndEveryOrderOfReadingEndsInTheSameBook) {
    const MergeCase& c = GetParam();
    World world(c.computers, c.skew);
    c.script(world);
    // A failed ASSERT in the script returns from the lambda alone, so without this test the run
    // would go on with a half-made world.
    if (HasFatalFailure()) return;
    world.settle();
    // Reading everything once more changes nothing.
    world.settle();
    // Any of the books would do as the measure, since the loop below holds the others to it. The
    // readers further down must match it as well, including the time each word was created.
    const std::string expected = world[0].dump();
    for (std::size_t i = 0; i < c.computers; ++i) {
        SCOPED_TRACE(world[i].name);
        EXPECT_EQ(world[i].dump(), expected);
        c.check(world[i]);
    }
    // Empty files would multiply the orders without adding anything. If the second settle writes
    // nothing new, a case with four files of which two are empty needs 2 orders instead of 24.
    std::vector<sync::Changes> files;
    for (auto& file : world.files) {
        if (!file.empty()) files.push_back(file);
    }
    for (const auto& order : orders(files.size())) {
        std::string said;
        for (const std::size_t i : order) said += std::to_string(i) + " ";
        SCOPED_TRACE("files read in the order " + said);
        // A new book for each order, with no edits of its own, so nothing can leak from one order
        // into the next.
        Book reader("r");
        for (const std::size_t i : order) reader.apply(files[i]);
        EXPECT_EQ(reader.dump(), expected);
    }
    // Each change alone, newest first, and each twice.
    Book reader("s");
    // Changes are written with topics before words and words before grades, so going backwards
    // delivers a grade before its word and a word before its topic. An undo likewise comes before
    // the grade it names. The reader has to hold on to what it cannot place yet.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        for (auto change = file->rbegin(); change != file->rend(); ++change) {
            reader.apply({*change});
            reader.apply({*change});
        }
    }
    EXPECT_EQ(reader.dump(), expected);
}

// gtest accepts only letters, digits and underscores in these names, and they must be unique. Each
// other byte becomes an underscore, so "field: the" turns into "field__the", and two cases may not
// differ by punctuation alone. The cast matters because isalnum is undefined for negative values.
INSTANTIATE_TEST_SUITE_P(Cases, Merging, testing::ValuesIn(merge_cases()), [](const testing::TestParamInfo<MergeCase>& param_info) {
    std::string name;
    for (const char ch : std::string(param_info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(SyncStore, ASnapshotReplacesTheFilesItWasMadeFrom) {
    World world(2);
    add(world[0], "gehen", "to go");
    add(world[0], "laufen", "to run");
    grade(world[0], "gehen", learning::Grade::Good);
    grade(world[0], "laufen", learning::Grade::Again);
    world.write(0);
    ASSERT_TRUE(db::update_word(*world[0].c, id_of(world[0], "gehen"), "gehen", "to walk"));
    ASSERT_TRUE(db::delete_word(*world[0].c, id_of(world[0], "laufen")));
    ASSERT_TRUE(db::undo_grade(*world[0].c));
    // The first file holds the additions and grades, this second one the edit, the delete and the
    // undo. The snapshot has to stand in for both.
    world.write(0);
    add(world[1], "sehen", "to see");
    const auto from_b = world.write(1);
    world.settle();

    auto snapshot = db::own_snapshot(*world[0].c);
    ASSERT_TRUE(snapshot) << snapshot.error();
    // A snapshot speaks for its own computer alone, although the book has read the other's word by
    // now. That is why the reader below also needs the second computer's file to match.
    for (const auto& change : *snapshot) EXPECT_EQ(change.stamp.computer, world[0].computer);
    Book reader("r");
    reader.apply(*snapshot);
    reader.apply(from_b);
    EXPECT_EQ(reader.dump(), world[0].dump());
}

TEST(SyncStore, TurningOnSendsTheWholeBookAndStoppingSendsNothing) {
    const TempDir dir;
    // Opens a bare book because the Book helper switches sync on in its constructor, and this test
    // is about the time before that.
    auto opened = db::open_word_book(dir.path());
    ASSERT_TRUE(opened);
    db::Connection& c = *opened;
    ASSERT_TRUE(db::add_word(c, "gehen", "to go", "Verbs"));
    // The first word in a new book gets row id 1; the delete further down relies on the same id.
    ASSERT_TRUE(db::grade_word(c, 1, learning::Grade::Good, today));
    auto pending = db::take_pending_changes(c, 100, start_ms);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->changes.empty());

    auto on = db::set_sync_settings(c, std::string("/folder"), std::nullopt, "desk", "machine-1|/book");
    ASSERT_TRUE(on) << on.error();
    EXPECT_EQ(on->computer_name, "desk");
    EXPECT_EQ(on->computer_id.size(), 32U);
    pending = db::take_pending_changes(c, 100, start_ms);
    ASSERT_TRUE(pending);
    std::string kinds;
    // The order counts as well as the content: a topic goes before its words and a word before its
    // grades.
    for (const auto& change : pending->changes) kinds += change.kind + " ";
    // Preferences left at their defaults are not sent over another computer's choice.
    EXPECT_EQ(kinds, "topic word grade ");
    ASSERT_TRUE(db::mark_changes_written(c, pending->up_to));

    // Stopped: nothing is noted; started again: what changed meanwhile goes, deletes too.
    ASSERT_TRUE(db::set_sync_settings(c, std::nullopt, std::nullopt, "desk", "machine-1|/book"));
    ASSERT_TRUE(db::add_word(c, "laufen", "to run", "Verbs"));
    ASSERT_TRUE(db::delete_word(c, 1));
    // With no folder set, edits leave no trace in the outbox. What changed in the meantime
    // therefore has to be found by comparison when sync is switched on again.
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM sync_outbox"), "0");
    auto again = db::set_sync_settings(c, std::string("/folder"), std::nullopt, "desk", "machine-1|/book");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->computer_id, on->computer_id);
    pending = db::take_pending_changes(c, 100, start_ms + 1000);
    ASSERT_TRUE(pending);
    std::string sent;
    for (const auto& change : pending->changes) sent += change.kind + ":" + to_json_text(change.fields) + " ";
    // A delete travels as a bare flag without the word's text, so the deleted "gehen" must not
    // appear anywhere in what is sent, while the new "laufen" must.
    EXPECT_NE(sent.find(R"(word:{"deleted":true})"), std::string::npos) << sent;
    EXPECT_NE(sent.find(R"("word":"laufen")"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(R"("word":"gehen")"), std::string::npos) << sent;

    // The same book under another machine's key, a copied data folder, is another computer: as
    // soon as it starts, and when it is set.
    auto same = db::confirm_computer(c, "machine-1|/book");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->computer_id, on->computer_id);
    // The key differs in its second half only, and that is enough for a new id. The folder stays
    // set, so the copy goes on syncing without being configured again. The call after it changes
    // the first half and must give a third id, equal to neither of the earlier ones.
    auto moved = db::confirm_computer(c, "machine-1|/copy");
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->computer_id, on->computer_id);
    EXPECT_EQ(moved->folder, std::optional<std::string>("/folder"));
    auto copied = db::set_sync_settings(c, std::string("/folder"), std::nullopt, "desk", "machine-2|/book");
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->computer_id, on->computer_id);
    EXPECT_NE(copied->computer_id, moved->computer_id);
}

TEST(SyncStore, PendingChangesComeInBatchesOldestFirstUntilWritten) {
    Book book("a");
    // Five words in one new topic make six changes, so a limit of three splits them evenly: the
    // topic, w0 and w1, then w2 to w4. The calls below bypass Book::take, which would mark each
    // batch as written at once.
    for (int i = 0; i < 5; ++i) add(book, "w" + std::to_string(i), "m");
    auto first = db::take_pending_changes(*book.c, 3, start_ms + 10);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->changes.size(), 3U);
    // Not yet marked written: taken again, the same ones.
    auto same = db::take_pending_changes(*book.c, 3, start_ms + 10);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->changes.front().id, first->changes.front().id);
    ASSERT_TRUE(db::mark_changes_written(*book.c, first->up_to));
    auto rest = db::take_pending_changes(*book.c, 100, start_ms + 10);
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->changes.size(), 3U);  // the topic and two words went first
    for (const auto* batch : {&first->changes, &rest->changes}) {
        // The same wall time is passed to each of these calls, so the clock reading alone cannot
        // put the changes in order. The stamps must still rise strictly, within a batch and from
        // one batch to the next.
        for (std::size_t i = 1; i < batch->size(); ++i) EXPECT_LT((*batch)[i - 1].stamp, (*batch)[i].stamp);
    }
    EXPECT_LT(first->changes.back().stamp, rest->changes.front().stamp);
}

TEST(SyncStore, ChangesFromStrangersAreSkippedAndNeverReachOutsideTheBook) {
    Book book("a");
    add(book, "gehen", "to go");
    book.take();
    const std::string schema = book.q("SELECT group_concat(name) FROM sqlite_master");
    const std::string other(32, 'b');
    const sync::Stamp at{start_ms + 5000, 0, other};
    // A change without a stamp of its own gets the shared one, recognised by the empty computer
    // id. The shared stamp lies a few seconds ahead of the book's clock and has to be accepted.
    const auto change = [&](std::string kind, std::string id, Json fields, sync::Stamp stamp = {}) {
        if (stamp.computer.empty()) stamp = at;
        return sync::Change{stamp, std::move(kind), std::move(id), std::move(fields)};
    };
    const std::string word = "w" + std::string(32, '1');
    const std::string topic = "t" + std::string(32, '2');
    // Each row must be refused by itself: an unknown kind, ids of the wrong shape, wrong types, a
    // text of 65,537 characters, bytes that are not UTF-8, values out of range, and fields that
    // are not an object. A grade's id is its writer's id, a colon and a number, so
    // "someone-else:1" fails for not matching the stamp. The last rows spoil the stamp itself: 400
    // days ahead, a slash in the computer id, a negative counter.
    sync::Changes hostile = {
        change("settings", "t" + std::string(32, '0'), {{"interval_minutes", 1}}),
        change("word", "w'; DROP TABLE words; --", {{"word", "x"}, {"meaning", "y"}, {"topic", topic}}),
        change("word", word, {{"word", 5}, {"meaning", "y"}, {"topic", topic}}),
        change("word", word, {{"word", std::string(65537, 'x')}, {"meaning", "y"}, {"topic", topic}}),
        change("word", word, {{"word", "x"}, {"meaning", "y"}, {"topic", "../../etc"}}),
        change("word", word, {{"word", "\xff\xfe"}, {"meaning", "y"}, {"topic", topic}}),
        change("word", word, {{"deleted", false}}),
        change("topic", topic, {{"name", ""}}),
        change("topic", topic, {{"active", "yes"}}),
        change("grade", other + ":1", {{"word", word}, {"grade", 9}, {"graded_at", "2026-01-01 10:00:00"}, {"day", 1}}),
        change("grade", "someone-else:1", {{"word", word}, {"grade", 3}, {"graded_at", "2026-01-01 10:00:00"}, {"day", 1}}),
        change("grade", other + ":x", {{"word", word}, {"grade", 3}, {"graded_at", "2026-01-01 10:00:00"}, {"day", 1}}),
        change("undo", "'; DELETE FROM grade_log; --", Json::object()),
        change("preferences", "learner", {{"retention", 5.0}}),
        change("preferences", "learner", {{"weights", {1, 2, 3}}}),
        change("preferences", "learner", {{"relearning_steps", {0, 100000}}}),
        change("preferences", "someone", {{"quiz", true}}),
        change("word", word, {{"word", "x"}}, sync::Stamp{start_ms + 400 * day_ms, 0, other}),
        change("word", word, {{"word", "x"}}, sync::Stamp{start_ms, 0, "a/b"}),
        change("word", word, {{"word", "x"}}, sync::Stamp{start_ms, -1, other}),
        change("word", word, Json::array()),
    };
    // And what a stranger may well write that is only text: kept as text.
    hostile.push_back(change("topic", topic, {{"name", "'); DROP TABLE topics; --"}, {"active", true}}));
    // The unknown extra field must be ignored, not cause a refusal, so that a book can still read
    // files with fields it does not know.
    hostile.push_back(change("word", word,
                             {{"word", "Robert'); DROP TABLE words;--"}, {"meaning", "y"}, {"topic", topic},
                              {"a field of a newer version", 1}}));
    const auto outcome = book.apply(hostile);
    // There are 23 changes and two are acceptable, so 21 must be skipped. They share one apply
    // call, which also shows that a bad change does not take the good ones down with it.
    EXPECT_EQ(outcome.skipped, hostile.size() - 2);
    EXPECT_TRUE(outcome.words_changed);
    EXPECT_FALSE(outcome.settings_changed);
    EXPECT_EQ(book.q("SELECT group_concat(name) FROM sqlite_master"), schema);
    EXPECT_EQ(book.q("SELECT group_concat(word, '|') FROM (SELECT word FROM words ORDER BY id)"),
              "gehen|Robert'); DROP TABLE words;--");
    EXPECT_EQ(book.q("SELECT topic FROM words WHERE id = 2"), "'); DROP TABLE topics; --");
    EXPECT_EQ(book.q("SELECT interval_minutes FROM settings"), "60");
    // A stamp far ahead was not taken into the clock.
    const auto next = book.take();
    // Having accepted two changes from elsewhere, the book still has nothing to send: what it
    // reads does not enter its own outbox.
    EXPECT_TRUE(next.empty());
    add(book, "laufen", "to run");
    const auto mine = book.take();
    ASSERT_FALSE(mine.empty());
    // The new stamp may follow the shared one, 5 seconds past the start, but must stay within a
    // day. Had the stamp from 400 days ahead been adopted, this book's edits would outrank
    // everyone else's for over a year.
    EXPECT_LT(mine.back().stamp.wall_ms, start_ms + day_ms);
}

TEST(SyncStore, ARemoteChangeIsNotSentBackAndALocalEditBeforeItIsWeighed) {
    World world(2);
    add(world[0], "gehen", "to go");
    world.settle();
    // b edits, and before it writes, reads a's older edit: b's stays, and b sends only its own.
    ASSERT_TRUE(db::update_word(*world[0].c, id_of(world[0], "gehen"), "gehen", "to walk"));
    const auto from_a = world.write(0);
    // The first computer wrote at start + 4000. The second goes from 3000 to 13,000 here and reads
    // that file at 14,000, so its own unwritten edit has to be weighed as the later one at that
    // moment.
    world[1].wall_ms += 10'000;
    ASSERT_TRUE(db::update_word(*world[1].c, id_of(world[1], "gehen"), "gehen", "to leave"));
    world[1].apply(from_a);
    EXPECT_EQ(world[1].q("SELECT meaning FROM words"), "to leave");
    const auto from_b = world.write(1);
    // A size of one shows that the edit just read was not passed on, and the text below shows that
    // only the changed field travels.
    ASSERT_EQ(from_b.size(), 1U);
    EXPECT_EQ(to_json_text(from_b[0].fields), R"({"meaning":"to leave"})");
    world[0].apply(from_b);
    EXPECT_TRUE(world.write(0).empty());
    EXPECT_EQ(world[0].q("SELECT meaning FROM words"), "to leave");
}

TEST(SyncStore, ARestoredBookGoesOnUnderANewComputerIdWithAClockThatDidNotGoBack) {
    World world(2);
    add(world[0], "gehen", "to go");
    world.settle();
    ASSERT_TRUE(db::back_up(*world[0].c, world[0].dir.path(), "daily", 20'000));
    // After the backup: a word and a clock well ahead, both written out.
    add(world[0], "laufen", "to run");
    world[0].wall_ms += 3 * day_ms;
    // The second computer does not read this file yet. After the restore, "laufen" exists nowhere
    // but in it.
    const auto after_backup = world.write(0);
    ASSERT_FALSE(after_backup.empty());
    const std::string old_id = world[0].computer;

    auto backups = db::list_backups(world[0].dir.path());
    ASSERT_TRUE(backups);
    ASSERT_EQ(backups->size(), 1U);
    ASSERT_TRUE(db::restore_backup(*world[0].c, world[0].dir.path(), backups->front().file));
    auto settings = db::sync_settings(*world[0].c);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->folder, std::optional<std::string>("/folder"));
    EXPECT_EQ(settings->computer_name, "a");
    // The folder and the name survive the restore but the id must not: the book has gone back to a
    // state from before the last file it sent under that id.
    EXPECT_NE(settings->computer_id, old_id);
    EXPECT_EQ(world[0].q("SELECT count(*) FROM words"), "1");

    // Its clock is behind the stamps it gave out before: a stamp now still comes after them.
    world[0].wall_ms = start_ms;
    ASSERT_TRUE(db::update_word(*world[0].c, id_of(world[0], "gehen"), "gehen", "to walk"));
    const auto edit = world.write(0);
    ASSERT_EQ(edit.size(), 1U);
    // Subtracting 1 makes this "not earlier than". An equal wall time is allowed, as stamps are
    // not told apart by wall time alone. The clock handed over here is start + 1000, about three
    // days behind the last stamp given out.
    EXPECT_GT(edit[0].stamp.wall_ms, after_backup.back().stamp.wall_ms - 1);
    EXPECT_EQ(edit[0].stamp.computer, settings->computer_id);
    // What the old id sent after the backup comes back as any other computer's changes would.
    world[0].computer = settings->computer_id;
    // Hands the restored book each file again, among them the one written under its old id. That
    // brings "laufen" back, while the newer edit of "gehen" stays.
    world.settle();
    EXPECT_EQ(world[0].q("SELECT group_concat(word || '/' || meaning, ',') FROM (SELECT * FROM words ORDER BY word)"),
              "gehen/to walk,laufen/to run");
    EXPECT_EQ(world[0].dump(), world[1].dump());
}

TEST(SyncStore, AnotherFolderGetsEverythingTheBookKnowsWithTheStampsItCameWith) {
    World world(2);
    add(world[0], "gehen", "to go");
    grade(world[0], "gehen", learning::Grade::Good);
    world.settle();
    ASSERT_TRUE(db::undo_grade(*world[1].c));
    add(world[1], "laufen", "to run");
    world.settle();
    // Stopped and started again in the same folder: only what changed meanwhile.
    ASSERT_TRUE(db::set_sync_settings(*world[1].c, std::nullopt, std::nullopt, "host", "machine-b"));
    ASSERT_TRUE(db::set_sync_settings(*world[1].c, std::string("/folder"), std::nullopt, "host", "machine-b"));
    // Coming back to the same folder without any edits sends nothing, which sets the baseline for
    // the change of folder that follows.
    EXPECT_TRUE(world[1].take().empty());
    ASSERT_TRUE(db::set_sync_settings(*world[1].c, std::string("/elsewhere"), std::nullopt, "host", "machine-b"));
    const auto everything = world[1].take();
    std::set<std::string> computers;
    for (const auto& change : everything) computers.insert(change.stamp.computer);
    // Both ids must be present. Had the changes been stamped anew on the way out, only this book's
    // id would appear, and old edits would look newer than they are.
    EXPECT_EQ(computers, (std::set<std::string>{world[0].computer, world[1].computer}));
    Book reader("r");
    reader.apply(everything);
    EXPECT_EQ(reader.dump(), world[1].dump());
    // The first computer's grade was taken back before the move. The reader knows nothing but this
    // one file, so the count of 0 shows that the grade does not come back through the new folder.
    EXPECT_EQ(reader.q("SELECT count(*) FROM grade_log"), "0");
}

// A merge writes a word's log over where its lines stand: the line a confirmation names never
// comes to mean another grade, and a line taken back elsewhere never stays named by its grade.
TEST(SyncStore, AWordsLogWrittenAgainByAMergeTakesBackExactlyTheGradeNamed) {
    using learning::Grade;
    World world(2);
    add(world[0], "gehen", "to go");
    world.settle();
    const std::int64_t word = id_of(world[0], "gehen");
    std::vector<std::int64_t> lines;
    for (std::int64_t day = 0; day < 4; ++day) {
        auto graded = db::grade_word(*world[0].c, word, Grade::Good, today + day);
        ASSERT_TRUE(graded) << graded.error();
        // Calls db::grade_word directly because the grade helper drops the log id, and these ids
        // are the references tried out after the merge.
        lines.push_back(graded->log_id);
    }
    world.send(0, 1);
    // b takes back a's two latest and grades twice after them: a's log is written again from
    // its third line on, which now holds one of b's grades.
    ASSERT_TRUE(db::undo_grade(*world[1].c));
    ASSERT_TRUE(db::undo_grade(*world[1].c));
    grade(world[1], "gehen", Grade::Easy, today + 5);
    grade(world[1], "gehen", Grade::Hard, today + 6);
    world.send(1, 0);
    EXPECT_EQ(world[0].q("SELECT group_concat(grade, ',') FROM (SELECT grade FROM grade_log ORDER BY id)"), "3,3,4,2");
    for (const std::size_t taken_back : {std::size_t{2}, std::size_t{3}}) {
        // Indexes 2 and 3 are the grades that were taken back. The log has four lines again, with
        // Easy and Hard in the last two places, so a check for whether the line exists or how many
        // there are could hit the wrong grade. The refusal must rest on which grade the reference
        // meant.
        const auto refused = db::undo_grade(*world[0].c, db::GradeRef{lines[taken_back], word});
        ASSERT_FALSE(refused) << "line " << taken_back;
        EXPECT_EQ(refused.error(), grade_already_taken_back);
    }
    // The latest lines are b's grades now, and taking them back here takes back b's everywhere.
    ASSERT_TRUE(db::undo_grade(*world[0].c));
    // Without a reference, undo takes the latest grade: first Hard, then this call takes Easy.
    // Only the first two Good grades remain, and settling has to carry that to the computer that
    // made the other two.
    ASSERT_TRUE(db::undo_grade(*world[0].c));
    world.settle();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(world[i].q("SELECT group_concat(grade, ',') FROM (SELECT grade FROM grade_log ORDER BY id)"), "3,3")
            << world[i].name;
    }
    EXPECT_EQ(world[0].dump(), world[1].dump());
}

}  // namespace
}  // namespace quillory::test
