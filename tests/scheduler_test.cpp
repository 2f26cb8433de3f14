// The real reminder loop on its own thread, waiting on a clock the tests move.

#include <utility>

#include <gtest/gtest.h>

#include "support/scheduler_fixture.hpp"
#include "support/store_holder.hpp"

namespace quillory::test {
namespace {

TEST_F(Scheduler, ShowsAWordOfAnActiveTopicOnceEveryIntervalAndCountsIt) {
    start();
    store().call("add_word", R"({"word":"chat","meaning":"cat\nfeline","topic":"French"})");
    store().call("add_word", R"({"word":"Hund","meaning":"dog","topic":"German"})");
    store().call("toggle_topic", R"({"topic":"French"})");
    store().call("update_settings", R"({"intervalMinutes":2,"isActive":true})");

    ASSERT_NO_FATAL_FAILURE(run_out(3));
    EXPECT_EQ(clock_->now(), 6min) << "three whole intervals, one word at the end of each";
    // Only the active topic's word; the meaning's own line break is kept.
    EXPECT_EQ(desktop_->notifications(),
              std::vector<RecordingDesktop::Notification>(3, {"chat", "cat\nfeline\n[French]"}));
    EXPECT_EQ(store().scalar("SELECT times_shown FROM words WHERE word = 'chat'"), "3");
    EXPECT_EQ(store().scalar("SELECT times_shown FROM words WHERE word = 'Hund'"), "0");
    EXPECT_EQ(store().scalar("SELECT last_shown BETWEEN datetime('now', '-60 seconds') AND datetime('now') "
                             "FROM words WHERE word = 'chat'"),
              "1");
    EXPECT_EQ(store().scalar("SELECT last_shown IS NULL FROM words WHERE word = 'Hund'"), "1");
}

TEST_F(Scheduler, NothingIsShownWhileRemindersAreOffOrNoTopicIsActive) {
    start();
    store().call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    // Off (the seeded settings): the loop waits for a wake-up with no time limit, so a whole
    // day passes without a timed wait.
    clock_->advance(24h);
    EXPECT_EQ(clock_->waits(), 0U);
    EXPECT_EQ(log_->last(), State::Idle);

    // On, but no active topic: whole intervals come and go, nothing is drawn or shown.
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out(5));
    EXPECT_EQ(log_->count(State::Drawing), 5U);
    EXPECT_TRUE(desktop_->notifications().empty());
    EXPECT_EQ(times_shown(), "0");
}

TEST_F(Scheduler, SavingDuringACountdownRestartsItWithTheNewInterval) {
    start();
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":60,"isActive":true})");
    const auto hour = clock_->next_wait();
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->length, 60min);
    // Fifty minutes into the hour the interval becomes five minutes, counted from the save.
    clock_->advance(50min);
    store().call("update_settings", R"({"intervalMinutes":5,"isActive":true})");
    const auto five = clock_->next_wait();
    ASSERT_TRUE(five);
    EXPECT_EQ(five->began, 50min);
    EXPECT_EQ(five->length, 5min);
    clock_->advance(4min);
    EXPECT_TRUE(desktop_->notifications().empty());
    clock_->advance(1min);
    ASSERT_TRUE(clock_->wait_begun());
    EXPECT_EQ(desktop_->notifications().size(), 1U);
    EXPECT_EQ(log_->count(State::Drawing), 1U);
}

TEST_F(Scheduler, EveryWakeUpRestartsTheWaitOnce) {
    start();
    store().call("update_settings", R"({"intervalMinutes":1440,"isActive":true})");
    ASSERT_TRUE(clock_->next_wait());
    for (int i = 0; i < 3; ++i) {
        store().call("update_settings", R"({"intervalMinutes":1440,"isActive":true})");
    }
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 4));
    // The last countdown blocks: every wake-up has been taken.
    ASSERT_TRUE(clock_->wait_begun());
    // The first read found reminders off; each of the four saves brought one more read and
    // one more countdown, and nothing else.
    EXPECT_EQ(log_->count(State::ReadingSettings), 5U);
    EXPECT_EQ(log_->count(State::CountingDown), 4U);
    EXPECT_EQ(log_->count(State::Drawing), 0U);
}

TEST_F(Scheduler, SwitchingOffMidCountdownShowsNothing) {
    start();
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":5,"isActive":true})");
    ASSERT_TRUE(clock_->next_wait());
    store().call("update_settings", R"({"intervalMinutes":5,"isActive":false})");
    ASSERT_TRUE(log_->wait_for(State::Idle, 2));
    // Past the end of the countdown that was running: it was thrown away.
    clock_->advance(10min);
    EXPECT_TRUE(desktop_->notifications().empty());
    EXPECT_EQ(log_->count(State::Drawing), 0U);
    EXPECT_EQ(log_->last(), State::Idle);
}

TEST_F(Scheduler, ATopicSwitchedOnMidCountdownSuppliesTheNextWord) {
    start();
    store().call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    store().call("update_settings", R"({"intervalMinutes":10,"isActive":true})");
    const auto countdown = clock_->next_wait();
    ASSERT_TRUE(countdown);
    // No wake-up here: the running countdown is kept and its draw sees the new topic.
    store().call("toggle_topic", R"({"topic":"French"})");
    clock_->expire(*countdown);
    ASSERT_TRUE(clock_->wait_begun());
    EXPECT_EQ(log_->count(State::Drawing), 1U);
    ASSERT_EQ(desktop_->notifications().size(), 1U);
    EXPECT_EQ(desktop_->notifications().front().title, "chat");
    EXPECT_EQ(clock_->now(), 10min);
}

TEST_F(Scheduler, UnreadableSettingsFallBackToAnHourlyWord) {
    start();
    store().call("add_word", R"({"word":"chat","meaning":"","topic":"general"})");
    store().call("toggle_topic", R"({"topic":"general"})");
    store().sql("DELETE FROM settings");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":false})");
    const auto fallback = clock_->next_wait();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->length, 60min);
    EXPECT_EQ(log_->count(State::CountingDownFallback), 1U);
    clock_->expire(*fallback);
    ASSERT_TRUE(clock_->wait_begun());
    // An empty meaning leaves an empty first line.
    EXPECT_EQ(desktop_->notifications(), (std::vector<RecordingDesktop::Notification>{{"chat", "\n[general]"}}));
}

TEST_F(Scheduler, AStoreAnotherProgramHoldsStillShowsTheDueReminderAndItsCountIsTriedAgainUntilTheStoreTakesIt) {
    start();
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":5,"isActive":true})");
    const auto countdown = clock_->next_wait();
    ASSERT_TRUE(countdown);
    // Each try meets the hold at once instead of after SQLite's seconds of patience.
    set_busy_timeout(store().db(), 0);
    const auto file = store().folder() / db::file_name;
    std::optional<StoreHolder> holder(std::in_place, file);

    // Due while the file is held: its write-ahead log lets the draw read, so the word shows on
    // time; its count is tried again and again until the store takes it.
    clock_->expire(*countdown);
    const std::vector<TestClock::Duration> backing_off{1s, 2s, 4s, 8s, 15s, 15s};
    for (const auto length : backing_off) {
        const auto retry = clock_->next_wait();
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->length, length);
        clock_->expire(*retry);
    }
    const auto last_retry = clock_->next_wait();
    ASSERT_TRUE(last_retry);
    EXPECT_EQ(desktop_->notifications().size(), 1U);
    EXPECT_EQ(times_shown(), "0");
    // Let go: the next try counts the word that was shown, once, then the interval goes on as saved.
    holder.reset();
    clock_->expire(*last_retry);
    const auto next = clock_->next_wait();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->length, 5min);
    EXPECT_EQ(desktop_->notifications().size(), 1U);
    EXPECT_EQ(times_shown(), "1");
    EXPECT_EQ(log_->count(State::StoreBusy), backing_off.size() + 1);

    // The settings are read while the file is held (its write-ahead log lets readers go on):
    // the countdown goes on as saved, never the hourly fallback.
    holder.emplace(file);
    clock_->skip_begun();
    ASSERT_TRUE(wake_->send());
    const auto resumed = clock_->next_wait();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->length, 5min);
    holder.reset();
    EXPECT_EQ(log_->count(State::CountingDownFallback), 0U);
    EXPECT_EQ(log_->count(State::StoreBusy), backing_off.size() + 1);
}

// No notification service took the reminder: nobody saw it as a notification, so it is never
// counted or logged; it comes in the program's own window instead, for the interval, and there a
// card's grade is taken as on the notification.
TEST_F(Scheduler, AReminderNoServiceTookIsShownInTheProgramsWindowAndNeverCounted) {
    struct Case {
        const char* preferences;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {{R"({"spaced":false})", {"default=Open"}},
                          {R"({"spaced":true})", {"default=Open", "again=Again", "good=Good"}}};
    bool first = true;
    for (const bool with_actions : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.preferences) + (with_actions ? " with buttons" : " without"));
            if (!std::exchange(first, false)) TearDown();
            clock_ = std::make_shared<TestClock>();
            desktop_ = std::make_shared<RecordingDesktop>();
            log_ = std::make_shared<StateLog>();
            desktop_->fail_notifications();
            if (with_actions) desktop_->show_actions();
            start();
            add_active_word();
            store().call("update_preferences", c.preferences);
            store().call("update_settings", R"({"intervalMinutes":3,"isActive":true})");
            ASSERT_NO_FATAL_FAILURE(run_out(2));
            EXPECT_EQ(times_shown(), "0");
            EXPECT_EQ(store().scalar("SELECT count(*) FROM reminder_log"), "0");
            const auto windows = desktop_->reminder_windows();
            ASSERT_EQ(windows.size(), 2U);
            EXPECT_EQ(windows[0].card.title, "chat");
            EXPECT_EQ(windows[0].card.body, "cat\n[French]");
            EXPECT_EQ(windows[0].lasting, 3min);
            std::vector<std::string> buttons;
            for (const auto& action : windows[0].card.actions) buttons.push_back(action.key + "=" + action.label);
            EXPECT_EQ(buttons, c.buttons);
            ASSERT_NO_FATAL_FAILURE(switch_off());
            if (c.buttons.size() == 3) {
                ASSERT_TRUE(desktop_->answer_window(1, "good"));
                EXPECT_EQ(store().scalar("SELECT grades FROM word_memory"), "1");
                // The confirmation, which no service takes either, comes in the window too.
                EXPECT_EQ(desktop_->reminder_windows().at(2).card.body.substr(0, 5), "Good\n");
            } else {
                ASSERT_TRUE(desktop_->answer_window(1, "default"));
                EXPECT_EQ(desktop_->opened().size(), 1U);
            }
        }
    }
}

TEST_F(Scheduler, APoisonedLockEndsTheThreadWhileCommandsAnswerTheLockText) {
    start();
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    const auto countdown = clock_->next_wait();
    ASSERT_TRUE(countdown);
    EXPECT_THROW(
        {
            auto held = store().db().lock();
            throw std::runtime_error("a holder failed");
        },
        std::runtime_error);
    // The loop meets the poisoned lock when its countdown ends and it wants to draw.
    clock_->expire(*countdown);
    ASSERT_TRUE(log_->wait_for(State::Ended, 1));
    EXPECT_EQ(store().call("get_settings"), std::string("error \"") + lock_failure_text + "\"");
}

TEST_F(Scheduler, KnownWordsAreNeverDrawnAndWithEveryWordKnownNothingIsShownOrCounted) {
    start();
    add_active_word();
    store().call("add_word", R"({"word":"chien","meaning":"dog","topic":"French"})");
    const std::string chat = store().scalar("SELECT id FROM words WHERE word = 'chat'");
    const std::string chien = store().scalar("SELECT id FROM words WHERE word = 'chien'");
    ASSERT_EQ(store().call("set_word_known", R"({"id":)" + chat + R"(,"known":true})"), "ok null");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out(8));
    ASSERT_EQ(desktop_->notifications().size(), 8U);
    for (const auto& n : desktop_->notifications()) EXPECT_EQ(n.title, "chien");
    // A click leads to the word in its topic.
    const auto link = desktop_->links().front();
    EXPECT_EQ(std::to_string(link.word_id), chien);
    EXPECT_EQ(std::to_string(link.topic_id), store().scalar("SELECT id FROM topics WHERE topic = 'French'"));

    // Every word known: draws go on, finding nothing, as with no active topic.
    store().call("set_word_known", R"({"id":)" + chien + R"(,"known":true})");
    ASSERT_NO_FATAL_FAILURE(run_out(5));
    EXPECT_EQ(log_->count(State::Drawing), 13U);
    EXPECT_EQ(desktop_->notifications().size(), 8U);
    EXPECT_EQ(times_shown(), "0,8");
    EXPECT_EQ(store().scalar("SELECT count(*) FROM reminder_log"), "8");
}

TEST_F(Scheduler, EachReminderIsLoggedWithItsCountAndNeverWithoutIt) {
    start();
    add_active_word();
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out(3));
    EXPECT_EQ(store().scalar("SELECT (SELECT count(*) FROM reminder_log) = (SELECT times_shown FROM words) "
                             "AND (SELECT count(*) FROM reminder_log WHERE topic = 'French' AND "
                             "shown_at BETWEEN datetime('now', '-60 seconds') AND datetime('now')) = 3"),
              "1");

    // A log that cannot be written takes the count back with it; the word is still shown.
    store().sql("DROP TABLE reminder_log");
    ASSERT_NO_FATAL_FAILURE(run_out(3));
    EXPECT_EQ(desktop_->notifications().size(), 6U);
    EXPECT_EQ(times_shown(), "3");
}

// Spaced repetition on a desktop whose notifications carry buttons: the reminder is a card that
// grades its word once, then confirms the grade with a way back.
TEST_F(Scheduler, WithSpacedRepetitionTheReminderIsGradedFromItsCardOnceAndCanBeTakenBack) {
    desktop_->show_actions();
    start();
    add_active_word();
    store().call("update_preferences", R"({"spaced":true})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out());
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
    // Graded on the test's day, 2026-03-10: a new word remembered is due again days later.
    EXPECT_EQ(confirmation.body, "Good\nNext: in 2 days");
    ASSERT_EQ(confirmation.actions.size(), 2U);
    EXPECT_EQ(confirmation.actions[1].key, "undo");

    // Undo, a second after the confirmation came: the word new again, and the reminder back as
    // it was.
    clock_->advance(1s);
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
    start();
    add_active_word();
    ASSERT_EQ(store().call("update_preferences", R"({"spaced":true,"quiz":true})"), "ok null");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out());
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
    start();
    add_active_word();
    store().call("update_preferences", R"({"spaced":true,"quiz":true})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out());
    EXPECT_TRUE(desktop_->cards().empty());
    EXPECT_EQ(desktop_->notifications().at(0), (RecordingDesktop::Notification{"chat", "cat\n[French]"}));
    EXPECT_FALSE(desktop_->links().empty());
}

TEST_F(Scheduler, ReadingAloudSpeaksEachRemindersWordInItsTopicsLanguageOnlyWhenSwitchedOn) {
    desktop_->give_voices({{"de-DE", "Anna"}, {"fr-FR", "Marie"}});
    start();
    add_active_word();
    const std::string topic = store().scalar("SELECT id FROM topics");
    store().call("set_topic_language", R"({"id":)" + topic + R"(,"language":"fr"})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out(2));
    EXPECT_EQ(desktop_->notifications().size(), 2U);
    EXPECT_TRUE(desktop_->spoken().empty()) << "off by default";

    ASSERT_EQ(wake_with("update_preferences", R"({"speakReminders":true})"), "ok null");
    ASSERT_NO_FATAL_FAILURE(run_out(2));
    // Said on the pool, after the card: waited for as the event it is.
    ASSERT_TRUE(desktop_->wait_for_spoken(2));
    EXPECT_EQ(desktop_->spoken(), std::vector<RecordingDesktop::Spoken>(2, {"chat", "Marie"}));
    // A topic without a language speaks with the default voice.
    store().call("set_topic_language", R"({"id":)" + topic + R"(,"language":null})");
    ASSERT_NO_FATAL_FAILURE(run_out());
    ASSERT_TRUE(desktop_->wait_for_spoken(3));
    EXPECT_EQ(desktop_->spoken().back(), (RecordingDesktop::Spoken{"chat", ""}));
    EXPECT_EQ(desktop_->notifications().size(), 5U);
}

// Quiet hours against the loop's local time of day, which starts at `clock_at`; with a one-minute
// interval or more, the first reminder comes `first_after` minutes after reminders are switched on.
struct QuietCase {
    const char* name;
    const char* start;
    const char* end;
    int clock_at;    // minutes after midnight
    int interval;    // minutes
    int first_after; // minutes
};

TEST_F(Scheduler, NoReminderInsideTheQuietHoursOneAfterThem) {
    const QuietCase cases[] = {
        {"same day, from its start", "10:00", "10:30", 10 * 60, 1, 31},
        {"across midnight", "23:00", "00:20", 23 * 60 + 58, 1, 23},
        {"a countdown running into them", "10:00", "10:30", 9 * 60 + 58, 3, 35},
        {"the end is outside", "22:00", "07:00", 7 * 60, 1, 1},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_ = std::make_shared<RecordingDesktop>();
        log_ = std::make_shared<StateLog>();
        start(std::chrono::minutes(c.clock_at));
        add_active_word();
        ASSERT_EQ(store().call("update_preferences", std::string(R"({"theme":"system","quietStart":")") + c.start +
                                                         R"(","quietEnd":")" + c.end + R"("})"),
                  "ok null");
        store().call("update_settings", R"({"intervalMinutes":)" + std::to_string(c.interval) + R"(,"isActive":true})");
        // Each wait runs out in turn until one has brought a word: the loop begins its next wait
        // only after showing it, so the time then is when it was shown.
        for (int guard = 0; desktop_->notifications().empty() && guard < 24 * 60; ++guard) {
            const auto wait = clock_->next_wait();
            ASSERT_TRUE(wait);
            clock_->expire(*wait);
            ASSERT_TRUE(clock_->wait_begun());
        }
        EXPECT_EQ(desktop_->notifications().size(), 1U);
        EXPECT_EQ(clock_->now(), std::chrono::minutes(c.first_after));
        EXPECT_EQ(log_->count(State::Quiet) > 0, c.first_after > c.interval);
        TearDown();
    }
}

TEST_F(Scheduler, SavingInsideTheQuietHoursWakesTheLoop) {
    start(std::chrono::minutes(10 * 60));
    add_active_word();
    // Quiet for all but one minute of the day.
    store().call("update_preferences", R"({"theme":"system","quietStart":"10:00","quietEnd":"09:59"})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out(100));
    EXPECT_TRUE(desktop_->notifications().empty());
    EXPECT_GE(log_->count(State::Quiet), 101U);
    EXPECT_EQ(log_->count(State::CountingDown), 0U);
    wake_with("update_preferences", R"({"theme":"system","quietStart":null,"quietEnd":null})");
    ASSERT_NO_FATAL_FAILURE(run_out());
    EXPECT_EQ(desktop_->notifications().size(), 1U);
}

// A laptop closed inside the quiet hours and opened after them: the local clock has jumped on
// while the wait stood still. A reminder comes an interval after the wait that noticed it, not
// hours later.
TEST_F(Scheduler, AClockThatJumpsPastTheQuietHoursIsNoticedWithinAMinute) {
    start(std::chrono::minutes(23 * 60));
    add_active_word();
    store().call("update_preferences", R"({"quietStart":"22:00","quietEnd":"07:00"})");
    store().call("update_settings", R"({"intervalMinutes":1,"isActive":true})");
    const auto asleep = clock_->next_wait();
    ASSERT_TRUE(asleep);
    EXPECT_EQ(asleep->length, 1min) << "eight hours of quiet are waited a minute at a time";
    clock_->set_time_of_day(std::chrono::hours(7) + 30min);
    clock_->expire(*asleep);
    ASSERT_NO_FATAL_FAILURE(run_out());
    EXPECT_EQ(desktop_->notifications().size(), 1U);
    EXPECT_EQ(clock_->now(), 2min);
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
    auto handle = start_scheduler(desktop, db, {1ms, [log](State s) { log->record(s); }, {}, {}, {}, {}});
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

// A word graded Again comes back after its relearning step, ahead of the interval and of every
// other due word; Good on the step sends it to its day, and the interval is whole again.
TEST_F(Scheduler, AWordGradedAgainComesBackAfterItsStepBeforeTheNextInterval) {
    desktop_->show_actions();
    start();
    add_active_word();
    store().call("add_word", R"({"word":"chien","meaning":"dog","topic":"French"})");
    store().call("update_preferences", R"({"spaced":true,"relearningSteps":[10]})");
    store().call("update_settings", R"({"intervalMinutes":60,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out());
    ASSERT_EQ(desktop_->cards().size(), 1U);
    const std::string first = desktop_->cards().at(0).title;

    // Again: the loop is told, and its next wait ends when the step does.
    clock_->skip_begun();
    ASSERT_TRUE(desktop_->answer(0, "again"));
    auto wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::minutes(10));
    clock_->expire(*wait);
    ASSERT_TRUE(clock_->wait_begun());
    const std::size_t back = desktop_->cards().size() - 1;
    EXPECT_EQ(desktop_->cards().at(back).title, first);

    // Good on the step: out of relearning, with the memory of a second grade the same day.
    clock_->skip_begun();
    ASSERT_TRUE(desktop_->answer(back, "good"));
    wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::minutes(60));
    EXPECT_EQ(store().scalar("SELECT count(*) FROM relearning"), "0");
    EXPECT_EQ(store().scalar("SELECT grades || ' ' || lapses FROM word_memory WHERE word_id = (SELECT id FROM words WHERE word = '" +
                             first + "')"),
              "2 0");
}

// The step waits out the quiet hours as any reminder does, and one that falls after 04:00 is a
// grade of the next learning day: a review, not a second grade of the same day.
TEST_F(Scheduler, AStepIsHeldByTheQuietHoursAndAfterFourItCountsOnTheNextDay) {
    desktop_->show_actions();
    start(std::chrono::minutes(2 * 60 + 55));
    add_active_word();
    ASSERT_EQ(store().call("update_preferences",
                           R"({"spaced":true,"relearningSteps":[10],"quietStart":"03:58","quietEnd":"04:20"})"),
              "ok null");
    store().call("update_settings", R"({"intervalMinutes":60,"isActive":true})");
    ASSERT_NO_FATAL_FAILURE(run_out());
    ASSERT_EQ(desktop_->cards().size(), 1U);
    clock_->skip_begun();
    ASSERT_TRUE(desktop_->answer(0, "again"));
    // Each wait runs out until the word is back: never inside the quiet hours.
    for (int guard = 0; desktop_->cards().size() < 3 && guard < 200; ++guard) {
        const auto wait = clock_->next_wait();
        ASSERT_TRUE(wait);
        clock_->expire(*wait);
        ASSERT_TRUE(clock_->wait_begun());
    }
    ASSERT_EQ(desktop_->cards().size(), 3U);  // the card, its confirmation, the card again
    EXPECT_EQ(clock_->time_of_day(), std::chrono::minutes(4 * 60 + 20));
    clock_->skip_begun();
    ASSERT_TRUE(desktop_->answer(2, "good"));
    EXPECT_EQ(store().scalar("SELECT elapsed_days FROM grade_log ORDER BY id DESC LIMIT 1"), "1");
}

}  // namespace
}  // namespace quillory::test
