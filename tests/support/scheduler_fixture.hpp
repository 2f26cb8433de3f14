#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "scheduler/scheduler.hpp"
#include "support/command_harness.hpp"
#include "support/recording_desktop.hpp"
#include "support/test_clock.hpp"

namespace quillory::test {

using namespace std::chrono_literals;
using State = SchedulerState;

// The states the loop went through, in order, shared with the scheduler thread.
class StateLog {
public:
    // Runs on the scheduler's thread with every state, before it is logged.
    std::function<void()> on_record;

    void record(State state) {
        const std::lock_guard lock(mutex_);
        if (on_record) on_record();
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

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<State> states_;
};

class Scheduler : public ::testing::Test {
protected:
    // Starts the loop on a fresh store, on the test's clock; with `clock_at`, its local time of
    // day starts there (10:00 otherwise).
    void start(std::optional<std::chrono::minutes> clock_at = std::nullopt) {
        if (clock_at) clock_ = std::make_shared<TestClock>(learning::days_from_civil(2026, 3, 10), *clock_at);
        SchedulerOptions options;
        options.observer = [log = log_](State s) { log->record(s); };
        options.time_of_day = [clock = clock_] { return clock->time_of_day(); };
        options.local_now = [clock = clock_] { return clock->local_now(); };
        options.wait_for = [clock = clock_](WakeReceiver& receiver, TestClock::Duration limit) {
            return clock->wait(receiver, limit);
        };
        options.steady_now = [clock = clock_] { return clock->now(); };
        start_with(std::move(options));
    }

    // Starts the loop as the program does, on the steady clock and the local time, with minutes
    // of `minute`.
    void start_on_the_real_clock(std::chrono::milliseconds minute) {
        SchedulerOptions options;
        options.minute = minute;
        options.observer = [log = log_](State s) { log->record(s); };
        start_with(std::move(options));
    }

    void start_with(SchedulerOptions options) {
        store_.emplace([&](const std::shared_ptr<DbState>& db) {
            auto handle = start_scheduler(desktop_, db, options);
            EXPECT_TRUE(handle);
            wake_.emplace(handle->sender);
            return std::move(*handle);
        });
        // A fresh store has reminders off: the loop settles in Idle before the test acts.
        ASSERT_TRUE(log_->wait_for(State::Idle, 1));
    }

    // Lets the loop's next `count` timed waits run out one after another, then waits until it has
    // begun the one after them: by then it has done all that their ends brought.
    void run_out(std::size_t count = 1) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto wait = clock_->next_wait();
            ASSERT_TRUE(wait) << "the loop began no timed wait";
            clock_->expire(*wait);
        }
        ASSERT_TRUE(clock_->wait_begun()) << "the loop did not come back to a wait";
    }

    void TearDown() override {
        // Dropping the store drops the last sender: the thread must see the channel closed.
        wake_.reset();
        store_.reset();
        EXPECT_TRUE(log_->wait_for(State::Ended, 1)) << "the scheduler thread did not end";
    }

    CommandHarness& store() { return *store_; }
    // A save that wakes the loop out of the wait it is in: the waits taken next come after it.
    std::string wake_with(const std::string& command, const std::string& args) {
        clock_->skip_begun();
        return store().call(command, args);
    }
    // One word, chat, in the topic French, switched on for the reminders.
    void add_active_word() {
        store().call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
        store().call("toggle_topic", R"({"topic":"French"})");
    }
    // Switches reminders off and waits until the loop has seen it. Counted from now: any save
    // before (preferences, topics) may already have brought the loop through Idle once more.
    void switch_off() {
        const std::size_t idle = log_->count(State::Idle);
        store().call("update_settings", R"({"intervalMinutes":1,"isActive":false})");
        ASSERT_TRUE(log_->wait_for(State::Idle, idle + 1));
    }
    std::string times_shown() { return store().scalar("SELECT group_concat(times_shown, ',') FROM words"); }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
    std::shared_ptr<StateLog> log_ = std::make_shared<StateLog>();
    std::optional<CommandHarness> store_;
    // Wakes the loop as a save would, without touching the store.
    std::optional<WakeSender> wake_;
};

}  // namespace quillory::test
