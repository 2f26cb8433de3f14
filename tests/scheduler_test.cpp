// The real reminder loop, with minutes of a few milliseconds.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/scheduler_fixture.hpp"

namespace quillory::test {
namespace {

TEST_F(Scheduler, ShowsAWordOfAnActiveTopicOnceEveryIntervalAndCountsIt) {
    start();
    store().call("add_word", R"({"word":"chat","meaning":"cat\nfeline","topic":"French"})");
    store().call("add_word", R"({"word":"Hund","meaning":"dog","topic":"German"})");
    store().call("toggle_topic", R"({"topic":"French"})");
    store().call("update_settings", R"({"intervalMinutes":2,"isActive":true})");

    ASSERT_TRUE(desktop_->wait_for_notifications(3));
    const auto shown = desktop_->notifications();
    for (const auto& n : shown) {
        // Only the active topic's word; the meaning's own line break is kept.
        EXPECT_EQ(n, (RecordingDesktop::Notification{"chat", "cat\nfeline\n[French]"}));
    }
    ASSERT_TRUE(log_->wait_for(State::ReadingSettings, log_->count(State::Showing) + 1));
    EXPECT_GE(std::stoi(store().scalar("SELECT times_shown FROM words WHERE word = 'chat'")), 3);
    EXPECT_EQ(store().scalar("SELECT times_shown FROM words WHERE word = 'Hund'"), "0");
    EXPECT_EQ(store().scalar("SELECT last_shown BETWEEN datetime('now', '-60 seconds') AND datetime('now') "
                             "FROM words WHERE word = 'chat'"),
              "1");
    EXPECT_EQ(store().scalar("SELECT last_shown IS NULL FROM words WHERE word = 'Hund'"), "1");
}

TEST_F(Scheduler, NothingIsShownWhileRemindersAreOffOrNoTopicIsActive) {
    start(2ms);
    store().call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    // Off (the seeded settings): the loop waits for a wake-up with no time limit.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log_->count(State::Drawing), 0U);

    // On, but no active topic: whole intervals come and go, nothing is drawn or shown.
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::Drawing, 5));
    EXPECT_TRUE(desktop_->notifications().empty());
    EXPECT_EQ(times_shown(), "0");
}

TEST_F(Scheduler, SavingDuringACountdownRestartsItWithTheNewInterval) {
    start(10ms);
    add_active_word();
    // A countdown of about 17 minutes of test time; a save replaces it at once.
    store().call("update_settings", R"({"intervalMinutes":100000,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    EXPECT_TRUE(desktop_->wait_for_notifications(1));
}

TEST_F(Scheduler, EveryWakeUpRestartsTheWaitOnce) {
    start(10ms);
    store().call("update_settings", R"({"intervalMinutes":100000,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    for (int i = 0; i < 3; ++i) {
        store().call("update_settings", R"({"intervalMinutes":100000,"isActive":true})");
    }
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 4));
    std::this_thread::sleep_for(50ms);
    // The first read found reminders off; each of the four saves brought one more read.
    EXPECT_EQ(log_->count(State::ReadingSettings), 5U);
    EXPECT_EQ(log_->count(State::CountingDown), 4U);
    EXPECT_EQ(log_->count(State::Drawing), 0U);
}

TEST_F(Scheduler, SwitchingOffMidCountdownShowsNothing) {
    start(10ms);
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":5,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    store().call("update_settings", R"({"intervalMinutes":5,"isActive":false})");
    ASSERT_TRUE(log_->wait_for(State::Idle, 2));
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(desktop_->notifications().empty());
    EXPECT_EQ(log_->count(State::Drawing), 0U);
}

TEST_F(Scheduler, ATopicSwitchedOnMidCountdownSuppliesTheNextWord) {
    start(20ms);
    store().call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    store().call("update_settings", R"({"intervalMinutes":10,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    // No wake-up here: the running countdown is kept and its draw sees the new topic.
    store().call("toggle_topic", R"({"topic":"French"})");
    ASSERT_TRUE(desktop_->wait_for_notifications(1));
    // Drawn at the end of the countdown that was running when the topic was switched on.
    EXPECT_EQ(log_->count(State::Drawing), 1U);
    EXPECT_EQ(desktop_->notifications().front().title, "chat");
}

TEST_F(Scheduler, UnreadableSettingsFallBackToAnHourlyWord) {
    start(1ms);
    store().call("add_word", R"({"word":"chat","meaning":"","topic":"general"})");
    store().call("toggle_topic", R"({"topic":"general"})");
    store().sql("DELETE FROM settings");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":false})");
    ASSERT_TRUE(log_->wait_for(State::CountingDownFallback, 1));
    ASSERT_TRUE(desktop_->wait_for_notifications(1));
    // An empty meaning leaves an empty first line.
    EXPECT_EQ(desktop_->notifications().front(), (RecordingDesktop::Notification{"chat", "\n[general]"}));
}

TEST_F(Scheduler, AFailingNotificationStillCountsTheWord) {
    desktop_->fail_notifications();
    start(2ms);
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(2));
    ASSERT_TRUE(log_->wait_for(State::ReadingSettings, log_->count(State::Showing) + 1));
    EXPECT_GE(std::stoi(times_shown()), 2);
}

TEST_F(Scheduler, APoisonedLockEndsTheThreadWhileCommandsAnswerTheLockText) {
    start(2ms);
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    EXPECT_THROW(
        {
            auto held = store().db().lock();
            throw std::runtime_error("a holder failed");
        },
        std::runtime_error);
    ASSERT_TRUE(log_->wait_for(State::Ended, 1));
    EXPECT_EQ(store().call("get_settings"), std::string("error \"") + lock_failure_text + "\"");
}

TEST_F(Scheduler, KnownWordsAreNeverDrawnAndWithEveryWordKnownNothingIsShownOrCounted) {
    start(2ms);
    add_active_word();
    store().call("add_word", R"({"word":"chien","meaning":"dog","topic":"French"})");
    const std::string chat = store().scalar("SELECT id FROM words WHERE word = 'chat'");
    const std::string chien = store().scalar("SELECT id FROM words WHERE word = 'chien'");
    ASSERT_EQ(store().call("set_word_known", R"({"id":)" + chat + R"(,"known":true})"), "ok null");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(8));
    for (const auto& n : desktop_->notifications()) EXPECT_EQ(n.title, "chien");
    // A click leads to the word in its topic.
    const auto link = desktop_->links().front();
    EXPECT_EQ(std::to_string(link.word_id), chien);
    EXPECT_EQ(std::to_string(link.topic_id), store().scalar("SELECT id FROM topics WHERE topic = 'French'"));

    // Every word known: draws go on, finding nothing, as with no active topic.
    store().call("set_word_known", R"({"id":)" + chien + R"(,"known":true})");
    ASSERT_TRUE(log_->wait_for(State::Drawing, log_->count(State::Drawing) + 2));
    const std::size_t settled = desktop_->notifications().size();
    const std::string counted = times_shown();
    ASSERT_TRUE(log_->wait_for(State::Drawing, log_->count(State::Drawing) + 5));
    EXPECT_EQ(desktop_->notifications().size(), settled);
    EXPECT_EQ(times_shown(), counted);
    EXPECT_EQ(store().scalar("SELECT count(*) FROM reminder_log"), std::to_string(settled));
}

TEST_F(Scheduler, EachReminderIsLoggedWithItsCountAndNeverWithoutIt) {
    start(2ms);
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(3));
    // Read in one statement under the lock: the count and the log never disagree.
    EXPECT_EQ(store().scalar("SELECT (SELECT count(*) FROM reminder_log) = (SELECT times_shown FROM words) "
                             "AND (SELECT count(*) FROM reminder_log WHERE topic = 'French' AND "
                             "shown_at BETWEEN datetime('now', '-60 seconds') AND datetime('now')) > 0"),
              "1");

    // A log that cannot be written takes the count back with it; the word is still shown.
    store().sql("DROP TABLE reminder_log");
    const std::string counted = times_shown();
    const std::size_t shown = desktop_->notifications().size();
    ASSERT_TRUE(desktop_->wait_for_notifications(shown + 3));
    ASSERT_TRUE(log_->wait_for(State::ReadingSettings, log_->count(State::Showing) + 1));
    EXPECT_EQ(times_shown(), counted);
}

// Spaced repetition on a desktop whose notifications carry buttons: the reminder is a card that
// grades its word once, then confirms the grade with a way back.
TEST_F(Scheduler, WithSpacedRepetitionTheReminderIsGradedFromItsCardOnceAndCanBeTakenBack) {
    desktop_->show_actions();
    start(5ms);
    add_active_word();
    store().call("update_preferences", R"({"spaced":true})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(1));
    ASSERT_NO_FATAL_FAILURE(switch_off());

    const auto card = desktop_->cards().at(0);
    EXPECT_EQ(card.title, "chat");
    EXPECT_EQ(card.body, "cat\n[French]");
    std::vector<std::string> keys;
    for (const auto& action : card.actions) keys.push_back(action.key + "=" + action.label);
    EXPECT_EQ(keys, (std::vector<std::string>{"default=Open", "again=Again", "good=Good"}));

    // Reminders are off now: whatever shows next answers the grades.
    const std::size_t next = desktop_->cards().size();
    EXPECT_FALSE(desktop_->answer(0, "reply"));  // not one of its buttons
    ASSERT_TRUE(desktop_->answer(0, "good"));
    EXPECT_FALSE(desktop_->answer(0, "good"));   // answered once only
    EXPECT_EQ(store().scalar("SELECT grades || ' ' || lapses FROM word_memory"), "1 0");
    EXPECT_EQ(desktop_->events().back().name, "word-graded");
    const auto confirmation = desktop_->cards().at(next);
    EXPECT_EQ(confirmation.title, "chat");
    EXPECT_TRUE(confirmation.body.starts_with("Good\nNext: 20")) << confirmation.body;
    ASSERT_EQ(confirmation.actions.size(), 1U);
    EXPECT_EQ(confirmation.actions[0].key, "undo");

    // Undo: the word new again, and the reminder back as it was.
    ASSERT_TRUE(desktop_->answer(next, "undo"));
    EXPECT_EQ(store().scalar("SELECT count(*) FROM word_memory"), "0");
    const auto again = desktop_->cards().at(next + 1);
    EXPECT_EQ(again.body, card.body);
    EXPECT_EQ(again.actions.size(), 3U);
    ASSERT_TRUE(desktop_->answer(next + 1, "default"));
    ASSERT_EQ(desktop_->opened().size(), 1U);
    EXPECT_EQ(std::to_string(desktop_->opened()[0].word_id), store().scalar("SELECT id FROM words"));
}

TEST_F(Scheduler, AQuizCardShowsTheMeaningOnlyWhenAsked) {
    desktop_->show_actions();
    start(5ms);
    add_active_word();
    store().call("update_preferences", R"({"spaced":true,"quiz":true})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(1));
    ASSERT_NO_FATAL_FAILURE(switch_off());
    const auto quiz = desktop_->cards().at(0);
    EXPECT_EQ(quiz.body, "[French]");
    ASSERT_EQ(quiz.actions.size(), 1U);
    EXPECT_EQ(quiz.actions[0].key + "=" + quiz.actions[0].label, "show=Show Meaning");
    const std::size_t next = desktop_->cards().size();
    ASSERT_TRUE(desktop_->answer(0, "show"));
    EXPECT_EQ(desktop_->cards().at(next).body, "cat\n[French]");
    EXPECT_EQ(store().scalar("SELECT count(*) FROM word_memory"), "0");
}

TEST_F(Scheduler, WithSpacedRepetitionOnADesktopWithoutButtonsTheReminderIsAsBefore) {
    start(5ms);
    add_active_word();
    store().call("update_preferences", R"({"spaced":true,"quiz":true})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(1));
    EXPECT_TRUE(desktop_->cards().empty());
    EXPECT_EQ(desktop_->notifications().at(0), (RecordingDesktop::Notification{"chat", "cat\n[French]"}));
    EXPECT_FALSE(desktop_->links().empty());
}

// Quiet hours on a clock of the test's, starting at `clock_at` and running a test minute per
// minute; the first reminder of a one-minute interval cannot come before `not_before` test
// minutes.
struct QuietCase {
    const char* name;
    const char* start;
    const char* end;
    int clock_at;   // minutes after midnight
    int interval;   // minutes
    int not_before; // test minutes from the start
};

TEST_F(Scheduler, ReadingAloudSpeaksEachRemindersWordInItsTopicsLanguageOnlyWhenSwitchedOn) {
    desktop_->give_voices({{"de-DE", "Anna"}, {"fr-FR", "Marie"}});
    start();
    add_active_word();
    store().call("set_topic_language", R"({"id":)" + store().scalar("SELECT id FROM topics") + R"(,"language":"fr"})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(desktop_->wait_for_notifications(2));
    EXPECT_TRUE(desktop_->spoken().empty()) << "off by default";

    ASSERT_EQ(store().call("update_preferences", R"({"speakReminders":true})"), "ok null");
    const std::size_t shown = desktop_->notifications().size();
    ASSERT_TRUE(desktop_->wait_for_spoken(2));
    EXPECT_EQ(desktop_->spoken()[0], (RecordingDesktop::Spoken{"chat", "Marie"}));
    // A topic without a language speaks with the default voice.
    store().call("set_topic_language", R"({"id":)" + store().scalar("SELECT id FROM topics") + R"(,"language":null})");
    ASSERT_TRUE(desktop_->wait_for_spoken(desktop_->spoken().size() + 2));
    EXPECT_EQ(desktop_->spoken().back(), (RecordingDesktop::Spoken{"chat", ""}));
    EXPECT_GT(desktop_->notifications().size(), shown);
}

TEST_F(Scheduler, NoReminderInsideTheQuietHoursOneAfterThem) {
    constexpr auto minute = 20ms;
    const QuietCase cases[] = {
        // Spans of half an hour or so: a slow start (sanitizers) still finds the loop inside them.
        {"same day, from its start", "10:00", "10:30", 10 * 60, 1, 31},
        {"across midnight", "23:00", "00:20", 23 * 60 + 58, 1, 23},
        {"a countdown running into them", "10:00", "10:30", 9 * 60 + 58, 3, 35},
        {"the end is outside", "22:00", "07:00", 7 * 60, 1, 1},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_ = std::make_shared<RecordingDesktop>();
        log_ = std::make_shared<StateLog>();
        start(minute, std::chrono::minutes(c.clock_at));
        add_active_word();
        ASSERT_EQ(store().call("update_preferences", std::string(R"({"theme":"system","quietStart":")") + c.start +
                                                         R"(","quietEnd":")" + c.end + R"("})"),
                  "ok null");
        store().call("update_settings", R"({"intervalMinutes":)" + std::to_string(c.interval) + R"(,"isActive":true})");
        ASSERT_TRUE(desktop_->wait_for_notifications(1));
        const auto waited = std::chrono::steady_clock::now() - started_;
        EXPECT_GE(waited, minute * c.not_before);
        EXPECT_EQ(log_->count(State::Quiet) > 0, c.not_before > 1);
        TearDown();
    }
}

TEST_F(Scheduler, SavingInsideTheQuietHoursWakesTheLoop) {
    start(20ms, std::chrono::minutes(10 * 60));
    add_active_word();
    // Quiet for all but one minute of the day: longer than the test waits.
    store().call("update_preferences", R"({"theme":"system","quietStart":"10:00","quietEnd":"09:59"})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::Quiet, 1));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(desktop_->notifications().empty());
    store().call("update_preferences", R"({"theme":"system","quietStart":null,"quietEnd":null})");
    EXPECT_TRUE(desktop_->wait_for_notifications(1, 5s));
}

// A laptop closed inside the quiet hours and opened after them: the local clock has jumped on
// while the wait stood still. A reminder comes about an interval after the span, not hours later.
TEST(SchedulerQuiet, AClockThatJumpsPastTheQuietHoursIsNoticedWithinAMinute) {
    constexpr auto minute = 20ms;
    const auto jumped = std::make_shared<std::atomic<bool>>(false);
    const auto started = std::chrono::steady_clock::now();
    const auto clock = [jumped, started, minute] {
        // 23:00 running a test minute per minute, or 07:30 once the machine has "slept".
        const auto at = *jumped ? std::chrono::minutes(7 * 60 + 30) : std::chrono::minutes(23 * 60);
        return std::chrono::seconds(at) + std::chrono::seconds((std::chrono::steady_clock::now() - started) * 60 / minute);
    };
    const auto desktop = std::make_shared<RecordingDesktop>();
    const auto log = std::make_shared<StateLog>();
    {
        CommandHarness store([&](const std::shared_ptr<DbState>& db) {
            auto handle = start_scheduler(desktop, db, {minute, [log](State s) { log->record(s); }, clock, {}});
            EXPECT_TRUE(handle);
            return std::move(*handle);
        });
        store.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
        store.call("toggle_topic", R"({"topic":"French"})");
        store.call("update_preferences", R"({"quietStart":"22:00","quietEnd":"07:00"})");
        store.call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
        ASSERT_TRUE(log->wait_for(State::Quiet, 1));
        *jumped = true;
        // Eight hours of quiet in test minutes would be ten seconds.
        EXPECT_TRUE(desktop->wait_for_notifications(1, 5s));
    }
    EXPECT_TRUE(log->wait_for(State::Ended, 1));
}

TEST(ReminderWait, OutOfRangeIntervalsWaitAMinuteOrOnlyForAWakeUp) {
    const auto minute = std::chrono::steady_clock::duration(std::chrono::minutes(1));
    EXPECT_EQ(reminder_wait(0, minute), minute);
    EXPECT_EQ(reminder_wait(-5, minute), minute);
    EXPECT_EQ(reminder_wait(std::numeric_limits<std::int64_t>::min(), minute), minute);
    EXPECT_EQ(reminder_wait(1440, minute), minute * 1440);
    EXPECT_EQ(reminder_wait(std::numeric_limits<std::int64_t>::max(), minute), std::nullopt);
}

TEST(SchedulerStart, ATakenChannelAnswersFalseOnceTheThreadHasEnded) {
    auto desktop = std::make_shared<RecordingDesktop>();
    const TempDir dir;
    auto db = *db::open_word_store(dir.path());
    auto log = std::make_shared<StateLog>();
    auto handle = start_scheduler(desktop, db, {1ms, [log](State s) { log->record(s); }, {}, {}});
    ASSERT_TRUE(handle);
    EXPECT_TRUE(log->wait_for(State::Idle, 1));
    EXPECT_THROW(
        {
            auto held = db->lock();
            throw std::runtime_error("a holder failed");
        },
        std::runtime_error);
    EXPECT_TRUE(handle->sender.send());
    ASSERT_TRUE(log->wait_for(State::Ended, 1));
    // The receiver went with the thread: later sends change nothing.
    EXPECT_FALSE(handle->sender.send());
}

}  // namespace
}  // namespace quillory::test
