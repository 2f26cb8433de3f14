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
    // Starts the loop on a fresh store; `minute` is how long one minute of the settings lasts.
    // With `clock_at`, the loop's time of day starts there and runs a test minute per minute.
    void start(std::chrono::milliseconds minute = 20ms, std::optional<std::chrono::minutes> clock_at = std::nullopt) {
        started_ = std::chrono::steady_clock::now();
        std::function<std::chrono::seconds()> clock;
        if (clock_at) {
            clock = [at = *clock_at, started = started_, minute] {
                return std::chrono::seconds(at) + std::chrono::seconds((std::chrono::steady_clock::now() - started) * 60 / minute);
            };
        }
        store_.emplace([&](const std::shared_ptr<DbState>& db) {
            auto handle = start_scheduler(desktop_, db, {minute, [log = log_](State s) { log->record(s); }, clock, {}});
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
    // Switches reminders off and waits until the loop has seen it. Counted from now: any save
    // before (preferences, topics) may already have brought the loop through Idle once more.
    void switch_off() {
        const std::size_t idle = log_->count(State::Idle);
        store().call("update_settings", R"({"intervalMinutes":1,"isActive":false})");
        ASSERT_TRUE(log_->wait_for(State::Idle, idle + 1));
    }
    std::string times_shown() { return store().scalar("SELECT group_concat(times_shown, ',') FROM words"); }

    std::chrono::steady_clock::time_point started_;
    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
    std::shared_ptr<StateLog> log_ = std::make_shared<StateLog>();
    std::optional<CommandHarness> store_;
};

}  // namespace quillory::test
