// Spaced repetition: the memory model against its published values, learning days, grading and
// undo through the commands on a real file, and the order reminders are drawn in.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "db/reviews.hpp"
#include "learning/memory_model.hpp"
#include "platform/local_time.hpp"
#include "scheduler/review.hpp"
#include "support/command_harness.hpp"
#include "support/test_clock.hpp"

namespace quillory::test {
namespace {

using learning::Grade;
using namespace std::chrono_literals;

// The published reference values are given to about seven significant digits.
void expect_near_published(double actual, double published, const std::string& what) {
    // A fixed 1e-4 would ask too many digits of large values, so above 100 the tolerance grows
    // with the value: 127.226685 may be off by about 0.0013.
    const double tolerance = published > 100 ? published * 1e-5 : 1e-4;
    EXPECT_NEAR(actual, published, tolerance) << what;
}

// Each formula is fed by itself here, so a failure names the one that is off; the next test chains
// them.
TEST(MemoryModel, MatchesThePublishedValuesOfEveryFormula) {
    struct Recall {
        double t, s, r;
    };
    // With no time passed recall is certain, and after as many days as the stability it is 0.9, as
    // the row with 4 and 4 shows.
    for (const Recall& c : {Recall{0, 1, 1.0}, Recall{1, 2, 0.9403443}, Recall{2, 3, 0.9253786},
                            Recall{3, 4, 0.9185229}, Recall{4, 4, 0.9}, Recall{5, 2, 0.8261359}}) {
        expect_near_published(learning::retrievability(c.t, c.s), c.r, "R(" + std::to_string(c.t) + ")");
    }
    // Days until recall falls to r at a stability of 1. At 0.9 that is the stability itself; at
    // 1.0 recall would have to be asked for at once, yet the answer is still one day, the shortest
    // interval.
    const std::int64_t intervals[] = {34793, 2508, 387, 90, 27, 9, 3, 1, 1};  // r = 0.2 ... 1.0
    // Counting in whole tenths avoids the rounding error that adding 0.1 again and again would
    // build up, and gives the index: 0.5 is tenth 5, so intervals[3], 90 days.
    for (int tenth = 2; tenth <= 10; ++tenth) {
        EXPECT_EQ(learning::interval_days(1, tenth / 10.0), intervals[tenth - 2]) << "r = " << tenth / 10.0;
    }
    // The four arrays share one index, from Again at 0 to Easy at 3; the messages add 1 to name
    // grades by their published numbers.
    const Grade grades[] = {Grade::Again, Grade::Hard, Grade::Good, Grade::Easy};
    const double initial[] = {6.4133, 5.11217071, 2.11810397, 1};
    const double from_five[] = {8.341763, 6.6659956, 4.990228, 3.3144615};
    // On the same day Again lowers a stability of 5 and Easy raises it, while Hard and Good leave
    // it where it was.
    const double same_day[] = {1.596818, 5.0, 5.0, 8.12961};
    for (int g = 0; g < 4; ++g) {
        const std::string grade = " for grade " + std::to_string(g + 1);
        expect_near_published(learning::initial_difficulty(grades[g]), initial[g], "D0" + grade);
        expect_near_published(learning::next_difficulty(5, grades[g]), from_five[g], "D from 5" + grade);
        expect_near_published(learning::same_day_stability(5, grades[g]), same_day[g], "same day" + grade);
    }
    // Both formulas start from a stability of 5. A recall raises it in all four rows and a lapse
    // drops it below 2.
    struct Later {
        double d, r;
        Grade grade;
        double recalled, forgotten;
    };
    // Grade 1 in the recall formula takes neither the Hard penalty nor the Easy bonus.
    for (const Later& c : {Later{1, 0.9, Grade::Again, 25.602541, 1.0525396}, Later{2, 0.8, Grade::Hard, 28.226582, 1.1894329},
                           Later{3, 0.7, Grade::Good, 58.656002, 1.3680838}, Later{4, 0.6, Grade::Easy, 127.226685, 1.584989}}) {
        const std::string at = " at D " + std::to_string(c.d);
        expect_near_published(learning::recall_stability(5, c.d, c.r, c.grade), c.recalled, "recall" + at);
        // A lapse takes no grade, since forgetting has just the one.
        expect_near_published(learning::forgotten_stability(5, c.d, c.r), c.forgotten, "lapse" + at);
    }
}

TEST(MemoryModel, AHistoryOfGradesEndsAtThePublishedMemory) {
    const auto replay = [](const learning::Weights& w) {
        // Again, then Good five times, each this many days after the grade before.
        auto memory = learning::first_memory(Grade::Again, w);
        // The first step, 0 days, is a second grade on the same day and so goes through the
        // same-day formula; the other four go through the recall formula.
        for (const std::int64_t elapsed : {0, 1, 3, 8, 21}) memory = learning::next_memory(memory, elapsed, Grade::Good, w);
        return memory;
    };
    const auto memory = replay(learning::default_weights);
    expect_near_published(memory.stability, 53.62691, "stability");
    expect_near_published(memory.difficulty, 6.3574867, "difficulty");
    auto without_short_term = learning::default_weights;
    // These three weights belong to the same-day formula, so in this history they bear directly on
    // the step of 0 days. The change is made to a copy, and the shared defaults stay as they are.
    without_short_term[17] = without_short_term[18] = without_short_term[19] = 0;
    expect_near_published(replay(without_short_term).stability, 53.335106, "stability without same-day weights");
}

TEST(LearningDays, StartAtFourInTheMorning) {
    // Dates become running day numbers, so the next day is simply one more, across month and year
    // ends too.
    const std::int64_t day = learning::days_from_civil(2026, 12, 15);
    struct Case {
        const char* name;
        learning::LocalMoment first, second;
        bool same_day;
    };
    // A moment is a civil day number and the seconds since local midnight; 03:59 is 14340 and
    // 04:00 is 14400, where the learning day changes.
    const auto at = [](std::int64_t civil, int hours, int minutes) {
        return learning::LocalMoment{civil, hours * 3600 + minutes * 60};
    };
    for (const Case& c : {Case{"23:00 and 01:00 after", at(day, 23, 0), at(day + 1, 1, 0), true},
                          Case{"03:59 and 04:00", at(day, 3, 59), at(day, 4, 0), false},
                          Case{"04:00 and 23:59", at(day, 4, 0), at(day, 23, 59), true},
                          Case{"midnight and 03:59", at(day, 0, 0), at(day, 3, 59), true}}) {
        EXPECT_EQ(learning::learning_day(c.first) == learning::learning_day(c.second), c.same_day) << c.name;
    }
    // The table compares days with each other and would pass if all were off by one; this fixes
    // the number itself.
    EXPECT_EQ(learning::learning_day(at(day, 12, 0)), day);
    // The text lives in a temporary that lasts until the end of the expression, so it is copied
    // into a string before it goes.
    EXPECT_EQ(std::string(learning::civil_text(day).data()), "2026-12-15");
    // A leap day must survive the way to a day number and back.
    EXPECT_EQ(std::string(learning::civil_text(learning::days_from_civil(2028, 2, 29)).data()), "2028-02-29");
}

#ifndef _WIN32
// The local clock by the time zone's own rules, through nights whose hours are 23 or 25 long.
TEST(LearningDays, FollowTheLocalClockThroughSummerTimeNights) {
    const char* was = std::getenv("TZ");
    // Copied at once, because setting the variable may overwrite the text that getenv points to.
    const std::string saved = was != nullptr ? was : "";
    // Central European time written out, so no time zone database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // The C library has to be told to read the changed zone.
    tzset();
    struct Case {
        const char* name;
        std::time_t first, second;  // UTC seconds
        bool same_day;
    };
    // 2026-03-29: 02:00 becomes 03:00 (UTC+1 to UTC+2); 2026-10-25: 03:00 becomes 02:00.
    const std::time_t spring = 1774742400;  // 2026-03-29 00:00 UTC, 01:00 local
    const std::time_t autumn = 1792886400;  // 2026-10-25 00:00 UTC, 02:00 local (summer time)
    // In spring 7140 seconds are 1 hour 59 minutes, and the skipped hour turns 01:00 into 03:59.
    // In autumn 02:00 comes twice, so 03:59 is 2 hours 59 minutes after the first one. Counting a
    // fixed number of seconds from midnight would put both borders an hour off.
    for (const Case& c : {Case{"spring: 01:00 and 03:59 (summer time)", spring, spring + 7140, true},
                          Case{"spring: 03:59 and 04:00", spring + 7140, spring + 7200, false},
                          Case{"autumn: 02:00 twice and 03:59", autumn, autumn + 3600 * 2 + 3540, true},
                          Case{"autumn: 03:59 and 04:00", autumn + 3600 * 2 + 3540, autumn + 3600 * 2 + 3600, false}}) {
        const auto first = platform::local_moment(c.first);
        const auto second = platform::local_moment(c.second);
        // An assertion that returns early would leave the changed zone to later tests, so this one
        // lets the test run on.
        EXPECT_EQ(learning::learning_day(first) == learning::learning_day(second), c.same_day)
            << c.name << ": " << first.seconds_of_day << " and " << second.seconds_of_day;
    }
    // An unset variable is unset again instead of being set to an empty text, which the C library
    // may treat differently.
    if (was != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}
#endif

class Reviews : public ::testing::Test {
protected:
    Reviews() { h_.set_now(today_); }

    std::string add(const std::string& word, const std::string& topic = "French") {
        h_.call("add_word", R"({"word":")" + word + R"(","meaning":"m","topic":")" + topic + R"("})");
        return id_of(word);
    }
    std::string id_of(const std::string& word) { return h_.scalar("SELECT id FROM words WHERE word = '" + word + "'"); }
    std::string topic_id(const std::string& topic) { return h_.scalar("SELECT id FROM topics WHERE topic = '" + topic + "'"); }
    Json grade(const std::string& id, const std::string& grade) {
        const std::string answer = h_.call("grade_word", R"({"id":)" + id + R"(,"grade":")" + grade + R"("})");
        EXPECT_TRUE(answer.starts_with("ok ")) << answer;
        return Json::parse(answer.substr(3));
    }
    Json memory(const std::string& topic) {
        return Json::parse(h_.call("get_word_memory", R"({"topicId":)" + topic_id(topic) + "}").substr(3));
    }
    std::string date(std::int64_t day) { return learning::civil_text(day).data(); }
    // What a reminder graded from its card needs, on today_ at `seconds_of_day` and on the
    // test's steady clock.
    std::shared_ptr<const ReviewReminders> reminders_at(std::int64_t seconds_of_day) {
        return std::make_shared<const ReviewReminders>(ReviewReminders{
            &h_.desktop(), std::shared_ptr<DbState>(std::shared_ptr<void>(), &h_.db()),
            learning::LocalClock{[day = today_, seconds_of_day] { return learning::LocalMoment{day, seconds_of_day}; }},
            [clock = &clock_] { return clock->now(); }, WakeNudge{}});
    }
    Word word_named(const std::string& name) {
        Word word;
        word.id = std::stoll(id_of(name));
        word.word = name;
        word.meaning = "m";
        word.topic = "French";
        return word;
    }

    const std::int64_t today_ = learning::days_from_civil(2026, 12, 15);
    CommandHarness h_;
    TestClock clock_;
};

TEST_F(Reviews, GradesFollowTheModelAndAreRefusedForUnknownWordsAndGrades) {
    const std::string chat = add("chat");
    // A first Good starts at a stability of 2.3065. At the default retention of 0.9 the interval
    // equals the stability, and rounding makes it 2 days.
    const Json first = grade(chat, "good");
    // The answer's keys in this order, due a rounded interval after today.
    EXPECT_EQ(first.dump(), R"({"id":)" + chat + R"(,"stability":2.3065,"difficulty":2.118103970459015,"due":")" +
                                date(today_ + 2) + R"(","grades":1,"lapses":0})");
    EXPECT_EQ(h_.desktop().events().back(), (RecordingDesktop::Event{"word-graded", R"({"id":)" + chat + R"(,"due":")" + date(today_ + 2) + R"("})"}));

    // Two days on: a lapse, counted, and the stability the model gives.
    h_.set_now(today_ + 2, 3 * 3600);  // 03:00 still belongs to the day before
    const Json again = grade(chat, "again");
    // The civil date is two days on but 03:00 still counts to the day before, so one day has
    // elapsed. Comparing civil dates would give 2 and another stability.
    const auto expected = learning::next_memory({2.3065, 2.118103970459015}, 1, Grade::Again);
    // Equality to the last digits means that neither the store nor the JSON may round the numbers.
    EXPECT_DOUBLE_EQ(again["stability"].get<double>(), expected.stability);
    EXPECT_EQ(again["grades"], 2);
    EXPECT_EQ(again["lapses"], 1);

    // Word 1 exists, so the last two refusals are about the grade: "hard" is known to the model
    // but not accepted by this command, and case counts.
    for (const auto& [args, refusal] : {std::pair{R"({"id":999,"grade":"good"})", R"(error "There is no word with id 999")"},
                                        std::pair{R"({"id":1,"grade":"hard"})", R"(error "The grade must be \"again\" or \"good\"")"},
                                        std::pair{R"({"id":1,"grade":"Good"})", R"(error "The grade must be \"again\" or \"good\"")"}}) {
        EXPECT_EQ(h_.call("grade_word", args), refusal) << args;
    }
    // A first Again is no lapse.
    EXPECT_EQ(grade(add("chien"), "again")["lapses"], 0);
}

// Without arguments an undo takes the latest grade in the whole log, so the grades come back in
// reverse: chien, then chat twice.
TEST_F(Reviews, UndoWalksBackOneGradeAtATimeToExactlyTheMemoryBefore) {
    const std::string chat = add("chat");
    const std::string chien = add("chien");
    grade(chat, "good");
    h_.set_now(today_ + 3);
    // Taken after the day was moved, as the list includes the recall likely today; a text from the
    // earlier day would differ even with the same memory.
    const std::string after_first = memory("French").dump();
    grade(chat, "again");
    const std::string after_second = memory("French").dump();
    grade(chien, "good");

    EXPECT_EQ(h_.call("undo_grade"), R"(ok {"id":)" + chien + "}");
    // That was chien's one grade, so it has no due day left to announce.
    EXPECT_EQ(h_.desktop().events().back(), (RecordingDesktop::Event{"word-graded", R"({"id":)" + chien + R"(,"due":null})"}));
    EXPECT_EQ(memory("French").dump(), after_second);
    EXPECT_EQ(h_.call("undo_grade"), R"(ok {"id":)" + chat + "}");
    EXPECT_EQ(memory("French").dump(), after_first);
    EXPECT_EQ(h_.call("undo_grade"), R"(ok {"id":)" + chat + "}");
    EXPECT_EQ(memory("French"), Json::array());  // new again
    // An empty log is no error: the answer is null.
    EXPECT_EQ(h_.call("undo_grade"), "ok null");
    // An undo removes its log entry instead of marking it, so nothing is left to undo twice.
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM grade_log"), "0");
}

// An undo names its grade by log entry and word; the log never gives an id out twice, so a
// grade gone by an undo or with its word is never mistaken for a later grade of another word.
TEST_F(Reviews, ANamedUndoTakesBackOnlyItsOwnGradeWhileItIsTheLatestOfItsWord) {
    // The log id is part of the answer when it is asked for. It is kept as text so it can go
    // straight back into an undo.
    const auto graded = [&](const std::string& id) {
        const std::string answer = h_.call("grade_word", R"({"id":)" + id + R"(,"grade":"good","withLogId":true})");
        EXPECT_TRUE(answer.starts_with(R"(ok {"id":)" + id + R"(,"stability":)")) << answer;
        return Json::parse(answer.substr(3))["logId"].dump();
    };
    const auto undo = [&](const std::string& log_id, const std::string& id) {
        return h_.call("undo_grade", R"({"logId":)" + log_id + R"(,"id":)" + id + "}");
    };
    const std::string refused = R"(error "That grade was already taken back")";
    const std::string chat = add("chat");
    const std::string chien = add("chien");
    const std::string loup = add("loup");

    // Graded, then its word deleted: the next grade of another word gets a new id.
    const std::string gone = graded(chat);
    h_.call("delete_word", R"({"id":)" + chat + "}");
    const std::string of_chien = graded(chien);
    EXPECT_NE(of_chien, gone);
    EXPECT_EQ(undo(gone, chat), refused);
    // If the log had reused the id, this pair would name chien's own grade and wrongly take it
    // back.
    EXPECT_EQ(undo(gone, chien), refused);
    // Taken back, then the same word graded again: the old name no longer fits.
    EXPECT_EQ(undo(of_chien, chien), R"(ok {"id":)" + chien + "}");
    const std::string again = graded(chien);
    EXPECT_EQ(undo(of_chien, chien), refused);
    // The refused undo must not have touched the newer grade.
    EXPECT_EQ(h_.scalar("SELECT grades FROM word_memory WHERE word_id = " + chien), "1");
    // Another word graded since is no obstacle: the grade is still its own word's latest.
    graded(loup);
    EXPECT_EQ(undo(again, chien), R"(ok {"id":)" + chien + "}");
    // The undone grade was chien's only one, so its memory row is gone and loup's is the one left.
    EXPECT_EQ(h_.scalar("SELECT word_id FROM word_memory"), loup);
    // Half a name is refused; falling back to the latest grade could take back one that was not
    // meant.
    EXPECT_EQ(h_.call("undo_grade", R"({"logId":1})"), R"(error "A grade is named by both its logId and its word's id")");
}

// The reminder's confirmation, answered after its word went and another word took a grade.
TEST_F(Reviews, AConfirmationWhoseGradeIsGoneSaysSoAndLeavesOtherWordsAlone) {
    const std::string chat = add("chat");
    const std::string chien = add("chien");
    RecordingDesktop& desktop = h_.desktop();
    const auto reminders = reminders_at(12 * 3600);
    ASSERT_TRUE(show_review(reminders, word_named("chat"), WordLink{std::stoll(topic_id("French")), std::stoll(chat)}, false, 1h));
    ASSERT_TRUE(desktop.answer(0, "good"));
    ASSERT_EQ(desktop.cards().at(1).actions.at(1).key, "undo");

    h_.call("delete_word", R"({"id":)" + chat + "}");
    grade(chien, "again");
    clock_.advance(2s);
    ASSERT_TRUE(desktop.answer(1, "undo"));
    EXPECT_EQ(h_.scalar("SELECT word_id || ' ' || grades FROM word_memory"), chien + " 1");
    ASSERT_EQ(desktop.cards().size(), 3U);
    EXPECT_EQ(desktop.cards()[2].title, "chat");
    EXPECT_EQ(desktop.cards()[2].body, "That grade was already taken back");
    EXPECT_TRUE(desktop.cards()[2].actions.empty());
}

// A double click on Good: its second click lands on the confirmation, where Undo may be, within
// the second after it came. It is not taken, and the confirmation comes again with its way back;
// a second later Undo works. The word book's way is the confirmation's first button.
TEST_F(Reviews, TheSecondClickOfADoubleClickNeverTakesTheGradeBack) {
    const std::string chat = add("chat");
    RecordingDesktop& desktop = h_.desktop();
    const WordLink link{std::stoll(topic_id("French")), std::stoll(chat)};
    ASSERT_TRUE(show_review(reminders_at(12 * 3600), word_named("chat"), link, false, 1h));
    ASSERT_TRUE(desktop.answer(0, "good"));
    const Card confirmation = desktop.cards().at(1);
    ASSERT_EQ(confirmation.actions.size(), 2U);
    EXPECT_EQ(confirmation.actions[0].key + "=" + confirmation.actions[0].label, "default=Open");
    EXPECT_EQ(confirmation.actions[1].key + "=" + confirmation.actions[1].label, "undo=Undo");

    struct Case {
        std::chrono::milliseconds after;  // since the confirmation on screen came
        const char* key;
        bool taken;
    };
    const Case cases[] = {{150ms, "undo", false}, {999ms, "default", false}, {1000ms, "undo", true}};
    std::size_t on_screen = 1;
    for (const Case& c : cases) {
        clock_.advance(c.after);
        const std::size_t before = desktop.cards().size();
        ASSERT_TRUE(desktop.answer(on_screen, c.key)) << c.after.count();
        if (c.taken) break;
        EXPECT_EQ(h_.scalar("SELECT grades FROM word_memory"), "1") << c.after.count();
        EXPECT_TRUE(desktop.opened().empty()) << c.after.count();
        ASSERT_EQ(desktop.cards().size(), before + 1) << c.after.count();
        EXPECT_EQ(desktop.cards().back().body, confirmation.body);
        on_screen = before;
    }
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM word_memory"), "0");
    EXPECT_EQ(desktop.cards().back().body, "m\n[French]");

    // A second on, the confirmation's Open leads to the word.
    ASSERT_TRUE(desktop.answer(desktop.cards().size() - 1, "good"));
    clock_.advance(1s);
    ASSERT_TRUE(desktop.answer(desktop.cards().size() - 1, "default"));
    ASSERT_EQ(desktop.opened().size(), 1U);
    EXPECT_EQ(desktop.opened()[0].word_id, link.word_id);
}

// The day a grade brings the word back, counted in learning days: graded at 01:41 the learning
// day is still the one before, so its next learning day reads "tomorrow", never today's date.
TEST_F(Reviews, AConfirmationNamesTheDayAheadInLearningDays) {
    const ReminderTexts& english = english_reminder_texts();
    const std::int64_t today = learning::days_from_civil(2027, 1, 2);
    struct Case {
        std::int64_t due;
        const char* said;
    };
    for (const Case& c : {Case{today, "Next: today"}, Case{today + 1, "Next: tomorrow"}, Case{today + 3, "Next: in 3 days"},
                          Case{today + 7, "Next: in 7 days"}, Case{today + 8, "Next: 2027-01-10"}}) {
        EXPECT_EQ(english.next_due(c.due, today), c.said);
    }

    // Again at 01:41 on 2027-01-03: the learning day is 2027-01-02, and the word comes back on
    // the next one.
    const std::string chat = add("chat");
    h_.desktop().show_actions();
    ASSERT_TRUE(show_review(reminders_at(1 * 3600 + 41 * 60), word_named("chat"),
                            WordLink{std::stoll(topic_id("French")), std::stoll(chat)}, false, 1h));
    ASSERT_TRUE(h_.desktop().answer(0, "again"));
    EXPECT_EQ(h_.desktop().cards().at(1).body, "Again\nNext: tomorrow");
}

// A book from before the log kept its ids: its log as those builds made it, ids reused and all.
void make_book_with_older_log(const std::filesystem::path& folder) {
    // The store is first made with today's tables, then its log is swapped for the older kind. The
    // assertions leave just this helper, not the calling test.
    auto store = db::open_word_store(folder);
    ASSERT_TRUE(store) << store.error();
    auto connection = (*store)->lock();
    ASSERT_TRUE(connection);
    // The trigger goes first because it names the log. Without AUTOINCREMENT SQLite may give the
    // highest id out again once its row is deleted. Ids 1, 2 and 7 leave a gap, so renumbering
    // during the rebuild would show, and dropping schema_version makes the book look as if it had
    // not been updated.
    ASSERT_TRUE((*connection)->execute_batch(R"(DROP TRIGGER forget_word_memory;
DROP TABLE grade_log;
DROP TABLE IF EXISTS schema_version;
CREATE TABLE grade_log (id INTEGER PRIMARY KEY, word_id INTEGER NOT NULL, grade INTEGER NOT NULL,
    graded_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, day INTEGER NOT NULL, elapsed_days INTEGER,
    stability_before REAL, difficulty_before REAL, last_graded_at_before DATETIME, last_day_before INTEGER,
    due_day_before INTEGER, grades_before INTEGER, lapses_before INTEGER);
CREATE INDEX grade_log_by_word ON grade_log (word_id);
CREATE INDEX grade_log_by_day ON grade_log (day);
CREATE TRIGGER forget_word_memory AFTER DELETE ON words
BEGIN
    DELETE FROM word_memory WHERE word_id = old.id;
    DELETE FROM grade_log WHERE word_id = old.id;
END;
INSERT INTO words (word, meaning) VALUES ('chat', 'cat'), ('chien', 'dog');
INSERT INTO grade_log VALUES (1, 1, 3, '2026-12-01 10:00:00', 20788, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO grade_log VALUES (2, 1, 1, '2026-12-03 10:00:00', 20790, 2, 2.3065, 2.1181, '2026-12-01 10:00:00', 20788, 20790, 1, 0);
INSERT INTO grade_log VALUES (7, 2, 3, '2026-12-04 10:00:00', 20791, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);)"));
}

// Every row, columns joined by "|", a line each.
std::string everything(db::Connection& connection, const char* sql) {
    std::string rows;
    // SQLite calls this once per row. It takes a plain function pointer, so the lambda captures
    // nothing and gets the text to append to through the void pointer.
    const auto add_row = [](void* out, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(out);
        for (int column = 0; column < columns; ++column) {
            // A NULL column arrives as a null pointer, which must not be appended to a string.
            text += values[column] != nullptr ? values[column] : "NULL";
            text += column + 1 < columns ? "|" : "\n";
        }
        // Any other value would stop the query.
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(connection.handle(), sql, add_row, &rows, nullptr), SQLITE_OK) << sql;
    return rows;
}

TEST(ReviewSchema, AnOlderLogIsRebuiltOnceKeepingEveryGradeAndNeverGivesAnIdOutAgain) {
    TempDir dir;
    make_book_with_older_log(dir.path());
    const std::string grades = "1|1|3|2026-12-01 10:00:00|20788|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n"
                               "2|1|1|2026-12-03 10:00:00|20790|2|2.3065|2.1181|2026-12-01 10:00:00|20788|20790|1|0\n"
                               "7|2|3|2026-12-04 10:00:00|20791|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n";
    for (int opening = 0; opening < 2; ++opening) {  // the second opening finds nothing left to do
        auto store = db::open_word_store(dir.path());
        ASSERT_TRUE(store) << store.error();
        auto connection = (*store)->lock();
        ASSERT_TRUE(connection);
        EXPECT_EQ(everything(**connection, "SELECT * FROM grade_log ORDER BY id"), grades) << opening;
        EXPECT_EQ(everything(**connection, "SELECT version FROM schema_version"), "2\n");
        EXPECT_EQ(everything(**connection, "SELECT name FROM sqlite_master WHERE tbl_name = 'grade_log' OR "
                                           "sql LIKE '%grade_log%' ORDER BY name"),
                  "forget_word_memory\ngrade_log\ngrade_log_by_day\ngrade_log_by_word\nsync_grade_added\n"
                  "sync_grade_taken_back\n");
    }
    // The book as it was is kept, once, from before the update.
    auto backups = db::list_backups(dir.path());
    ASSERT_TRUE(backups) << backups.error();
    ASSERT_EQ(backups->size(), 1U);
    EXPECT_EQ(backups->front().reason, "before-migration-2");
    {
        auto copy = db::Connection::open(path_to_utf8(dir.path() / db::backups_folder / backups->front().file),
                                         SQLITE_OPEN_READONLY);
        ASSERT_TRUE(copy) << copy.error();
        EXPECT_EQ(everything(*copy, "SELECT count(*), max(id) FROM grade_log"), "3|7\n");
        EXPECT_EQ(everything(*copy, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'"), "0\n");
    }
    auto store = db::open_word_store(dir.path());
    ASSERT_TRUE(store);
    auto connection = (*store)->lock();
    ASSERT_TRUE(connection);
    // The latest grade goes with its word; the next grade still gets an id never given before.
    ASSERT_TRUE((*connection)->execute_batch("DELETE FROM words WHERE id = 2"));
    EXPECT_EQ(everything(**connection, "SELECT count(*) FROM grade_log"), "2\n");
    auto graded = db::grade_word(**connection, 1, Grade::Good, 20792);
    ASSERT_TRUE(graded) << graded.error();
    EXPECT_EQ(graded->log_id, 8);
}

// Without its copy the update is not made: the book is read as it was and takes no change.
TEST(ReviewSchema, AnOlderLogIsLeftAsItWasWhenNoCopyOfTheBookCanBeMade) {
    TempDir dir;
    make_book_with_older_log(dir.path());
    { std::ofstream(dir.path() / db::backups_folder) << "a file where the backups' folder goes"; }
    // Opening succeeds all the same; the refusal is carried by the connection, so the book can
    // still be read.
    auto store = db::open_word_store(dir.path());
    ASSERT_TRUE(store) << store.error();
    auto connection = (*store)->lock();
    ASSERT_TRUE(connection);
    ASSERT_TRUE((*connection)->refusal());
    // The system's own reason stands in the brackets and differs between platforms, so just the
    // two ends of the text are compared.
    EXPECT_TRUE((*connection)->refusal()->text.starts_with("The word book could not be copied before its update (cannot "))
        << (*connection)->refusal()->text;
    EXPECT_TRUE((*connection)->refusal()->text.ends_with("); nothing was changed")) << (*connection)->refusal()->text;
    // The same numbers as before the opening, and below still no version table, so a later opening
    // can try the update again.
    EXPECT_EQ(everything(**connection, "SELECT count(*), max(id) FROM grade_log"), "3|7\n");
    EXPECT_EQ(everything(**connection, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'"), "0\n");
}

TEST_F(Reviews, MemoryIsReadByTopicKeptThroughARenameAndForgottenWithItsWord) {
    const std::string chat = add("chat");
    const std::string chien = add("chien");
    const std::string hund = add("Hund", "German");
    // chien is graded before chat, so a list in the order of grading would differ from the
    // expected one by id.
    for (const std::string& id : {chien, chat, hund}) grade(id, "good");
    // On the day of grading recall would be 1 for any stability; a day later it depends on the
    // stored value.
    h_.set_now(today_ + 1);
    const Json french = memory("French");
    ASSERT_EQ(french.size(), 2U);
    EXPECT_EQ(french[0]["id"].dump(), chat);  // ascending id
    std::string keys;
    // Joining the keys checks their order as well as their names.
    for (const auto& [key, value] : french[0].items()) keys += key + " ";
    EXPECT_EQ(keys, "id stability difficulty due retrievability grades lapses ");
    EXPECT_NEAR(french[0]["retrievability"].get<double>(), learning::retrievability(1, 2.3065), 1e-12);
    EXPECT_EQ(h_.call("get_word_memory", R"({"topicId":999})"), "ok []");

    h_.call("rename_topic", R"({"id":)" + topic_id("French") + R"(,"name":"Français"})");
    EXPECT_EQ(memory("Français").size(), 2U);
    // One by one, with the topic, or by another tool: nothing stays behind.
    h_.call("delete_word", R"({"id":)" + chat + "}");
    h_.call("delete_topic", R"({"id":)" + topic_id("German") + "}");
    // This goes past the commands, so the clean-up has to be done by the database itself.
    h_.sql("DELETE FROM words WHERE word = 'chien'");
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM word_memory"), "0");
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM grade_log"), "0");
}

TEST_F(Reviews, ProgressCountsDueWordsGradesRecallAndTheFortnightAhead) {
    const Json empty = Json::parse(h_.call("get_progress").substr(3));
    EXPECT_EQ(empty["due"], 0);
    EXPECT_EQ(empty["gradedToday"], 0);
    // Without graded words there is nothing to take a recall from, so it is null and not 0.
    EXPECT_EQ(empty["recall"], nullptr);
    ASSERT_EQ(empty["forecast"].size(), 14U);
    EXPECT_EQ(empty["forecast"][0]["day"], date(today_));
    // Entry i is the day i days ahead and today is entry 0, so the fourteenth is 13 days on.
    EXPECT_EQ(empty["forecast"][13]["day"], date(today_ + 13));

    const std::string chat = add("chat");
    const std::string chien = add("chien");
    const std::string loup = add("loup");
    add("Hund", "German");  // switched off
    // Topics start switched off, so a single toggle turns French on and German stays off.
    h_.call("toggle_topic", R"({"topic":"French"})");
    grade(chat, "good");    // due in 2 days
    grade(chien, "good");
    grade(loup, "again");   // due tomorrow
    grade(id_of("Hund"), "good");
    // Marked after its grade, so chien has a memory and a due day but must be left out of the
    // counts of due words.
    h_.call("set_word_known", R"({"id":)" + chien + R"(,"known":true})");

    const Json today = Json::parse(h_.call("get_progress").substr(3));
    // All four grades count as work done today, including those of the known word and of the topic
    // that is off.
    EXPECT_EQ(today["gradedToday"], 4);
    EXPECT_EQ(today["due"], 0);
    EXPECT_EQ(today["forecast"][1]["count"], 1);  // loup
    EXPECT_EQ(today["forecast"][2]["count"], 1);  // chat; chien is known, Hund's topic is off
    // No time has passed since the grades, and recall after zero days is 1.
    EXPECT_DOUBLE_EQ(today["recall"].get<double>(), 1.0);

    h_.set_now(today_ + 5);
    const Json later = Json::parse(h_.call("get_progress").substr(3));
    EXPECT_EQ(later["gradedToday"], 0);
    // loup fell due on day 1 and chat on day 2; neither was graded since.
    EXPECT_EQ(later["due"], 2);  // overdue count as due today
    EXPECT_EQ(later["forecast"][0]["count"], 2);
    // Five days is longer than either word's stability, at which recall would be 0.9.
    EXPECT_LT(later["recall"].get<double>(), 0.9);
    EXPECT_EQ(later["topics"][0]["topic"], "French");
    // chat and loup; chien is known and is left out here too.
    EXPECT_EQ(later["topics"][0]["due"], 2);
    EXPECT_EQ(later["topics"][1]["due"], 1);  // Hund: due, though its topic is off
}

TEST_F(Reviews, TheWordBooksPagesSortByDueDayWithNewWordsAfterTheDueOnes) {
    // The first letters sort the words in exactly the opposite order to their due days, so a page
    // sorted by word by mistake cannot pass.
    const std::string later = add("b-later");
    const std::string soon = add("c-soon");
    const std::string fresh = add("a-new");
    grade(later, "good");  // due in 2 days
    grade(soon, "again");  // due tomorrow
    const auto order = [&](const std::string& command, const std::string& direction) {
        const std::string params = R"({"topicId":)" + topic_id("French") + R"(,"sortField":"due","sortDirection":")" +
                                   direction + R"(","search":null})";
        // Both commands take the same params, but the page has its offset and limit beside them,
        // not inside.
        const std::string args = command == "get_words" ? R"({"params":)" + params + "}"
                                                        : R"({"params":)" + params + R"(,"offset":0,"limit":10})";
        const Json answer = Json::parse(h_.call(command, args).substr(3));
        std::string ids;
        // One command answers with a bare list, the other with an object that holds the list under
        // "words".
        for (const Json& word : command == "get_words" ? answer : answer["words"]) ids += word["id"].dump() + " ";
        return ids;
    };
    // A new word has no due day and is placed after those that have one; the descending order is
    // the exact reverse, so there it comes first.
    EXPECT_EQ(order("get_words_page", "asc"), soon + " " + later + " " + fresh + " ");
    EXPECT_EQ(order("get_words_page", "desc"), fresh + " " + later + " " + soon + " ");
    // "get_words" knows only its own orders: anything else is by word, as it always was.
    EXPECT_EQ(order("get_words", "asc"), fresh + " " + later + " " + soon + " ");
    const std::string position = h_.call("get_word_position", R"({"params":{"topicId":)" + topic_id("French") +
                                                                  R"(,"sortField":"due","sortDirection":"asc","search":null},"id":)" + fresh + "}");
    // Positions count from 0, so the third word is at 2, in line with the ascending page above.
    EXPECT_EQ(position, "ok 2");
}

// The draw with spaced repetition on, straight on the store.
TEST_F(Reviews, TheDrawBringsTheDueWordLeastRecalledThenNewWordsThenTheLeastRecalled) {
    const std::string weak = add("weak");
    const std::string strong = add("strong");
    const std::string fresh = add("fresh");
    const std::string known = add("known");
    add("other", "German");  // switched off
    h_.call("toggle_topic", R"({"topic":"French"})");
    // Again leaves a lower stability than Good, so weak fades faster than strong and is the less
    // recalled of the two on later days.
    grade(weak, "again");
    grade(strong, "good");
    grade(known, "again");
    h_.call("set_word_known", R"({"id":)" + known + R"(,"known":true})");
    // The day is passed in, so the harness's clock plays no part. The connection is let go when
    // the lambda returns, before the next command runs.
    const auto draw = [&](std::int64_t day) {
        auto connection = h_.db().lock();
        EXPECT_TRUE(connection);
        auto word = db::draw_review_word(**connection, day);
        EXPECT_TRUE(word) << word.error();
        // An empty inner value means there was no word to draw, which is a valid result and not an
        // error.
        return *word ? std::to_string((*word)->id) : std::string("none");
    };
    // Nothing due today: the word never graded.
    EXPECT_EQ(draw(today_), fresh);
    // Both due in ten days: the one least likely recalled; the known one never.
    EXPECT_EQ(draw(today_ + 10), weak);
    // This takes away the last new word of a topic that is on; the other ungraded one belongs to
    // German, which is off.
    h_.call("set_word_known", R"({"id":)" + fresh + R"(,"known":true})");
    // Nothing due and nothing new: still the least recalled.
    EXPECT_EQ(draw(today_), weak);
    // The second toggle switches French off again, so no topic is on and even the last resort
    // finds no word.
    h_.call("toggle_topic", R"({"topic":"French"})");
    EXPECT_EQ(draw(today_), "none");
}

}  // namespace
}  // namespace quillory::test
