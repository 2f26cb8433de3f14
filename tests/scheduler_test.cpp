// The real reminder loop, with minutes of a few milliseconds.
#include <fstream>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scheduler/scheduler.hpp"
#include "support/command_harness.hpp"
#include "support/recording_desktop.hpp"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using State = SchedulerState;

// The states the loop went through, in order, shared with the scheduler thread.
class StateLog {
public:
    void record(State state) {
        const std::lock_guard lock(mutex_);
        if (thread_id_ == 0) {
            thread_id_ = static_cast<pid_t>(syscall(SYS_gettid));
        }
        states_.push_back(state);
        changed_.notify_all();
    }

    std::size_t count(State state) const {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), state));
    }

    bool wait_for(State state, std::size_t times, std::chrono::milliseconds patience = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] {
            return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), state)) >= times;
        });
    }

    State last() const {
        const std::lock_guard lock(mutex_);
        return states_.back();
    }

    pid_t thread_id() const {
        const std::lock_guard lock(mutex_);
        return thread_id_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<State> states_;
    pid_t thread_id_ = 0;
};

class Scheduler : public ::testing::Test {
protected:
    // Starts the loop on a fresh store; `minute` is how long one minute of the settings lasts.
    void start(std::chrono::milliseconds minute = 20ms) {
        store_.emplace([&](const std::shared_ptr<DbState>& db) {
            auto handle = start_scheduler(desktop_, db, {minute, [log = log_](State s) { log->record(s); }});
            EXPECT_TRUE(handle);
            return std::move(*handle);
        });
        // A fresh store has reminders off: the loop settles in Idle before the test acts.
        ASSERT_TRUE(log_->wait_for(State::Idle, 1));
    }

    void TearDown() override {
        // Dropping the store drops the last sender: the thread must see the channel closed.
        store_.reset();
        EXPECT_TRUE(log_->wait_for(State::Ended, 1)) << "the scheduler thread did not end";
    }

    CommandHarness& store() { return *store_; }
    // One word, chat, in the topic French, switched on for the reminders.
    void add_active_word() {
        store().call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
        store().call("toggle_topic", R"({"topic":"French"})");
    }
    std::string times_shown() { return store().scalar("SELECT group_concat(times_shown, ',') FROM words"); }

    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
    std::shared_ptr<StateLog> log_ = std::make_shared<StateLog>();
    std::optional<CommandHarness> store_;
};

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

// Voluntary and involuntary context switches of one thread of this process.
long context_switches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.find("ctxt_switches:") != std::string::npos) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

TEST_F(Scheduler, WaitingUsesNoProcessorTime) {
    start(1000ms);
    const pid_t tid = log_->thread_id();
    // The state is reported just before the thread blocks; let it get there.
    std::this_thread::sleep_for(200ms);
    const long idle_before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(context_switches(tid), idle_before) << "the idle scheduler woke up";

    // Counting down a long interval is just as quiet.
    store().call("update_settings", R"({"intervalMinutes":60,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    std::this_thread::sleep_for(200ms);
    const long counting_before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(context_switches(tid), counting_before) << "the counting-down scheduler woke up";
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
    auto handle = start_scheduler(desktop, db, {1ms, [log](State s) { log->record(s); }});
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
