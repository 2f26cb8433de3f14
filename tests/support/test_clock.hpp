#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "core/wake_channel.hpp"
#include "learning/memory_model.hpp"

namespace quillory::test {

// A clock that moves only when the test moves it. The reminder loop waits on it (its waits end
// when the test's time reaches their end, or at a wake-up) and reads its local date and time of
// day from it, so what a test sees never depends on how fast the machine runs.
// Every member may be called from any thread.
class TestClock {
public:
    using Duration = std::chrono::steady_clock::duration;

    // One timed wait of the loop's, in the order they began.
    struct Wait {
        std::size_t index = 0;
        Duration length{};
        Duration began{};  // on this clock
        [[nodiscard]] Duration end() const { return began + length; }
    };

    // The loop's local date and time start at `day` (days since 1970-01-01) and `time_of_day`.
    explicit TestClock(std::int64_t day = learning::days_from_civil(2026, 3, 10),
                       std::chrono::seconds time_of_day = std::chrono::hours(10))
        : start_{day, time_of_day.count()} {}

    // How the loop waits with a time limit. Only waits that block are counted: one that a queued
    // wake-up ends at once never begins.
    WakeEvent wait(WakeReceiver& receiver, Duration limit) {
        return receiver.receive_until([&](WakeAlarm alarm) {
            const bool at_once = limit <= Duration::zero();
            {
                const std::lock_guard lock(mutex_);
                waits_.push_back({{waits_.size(), limit, now_}, std::move(alarm), at_once});
            }
            changed_.notify_all();
            return at_once;
        });
    }

    [[nodiscard]] learning::LocalMoment local_now() const {
        const std::lock_guard lock(mutex_);
        const std::int64_t seconds =
            start_.seconds_of_day + std::chrono::duration_cast<std::chrono::seconds>(now_).count();
        constexpr std::int64_t day = 24 * 60 * 60;
        std::int64_t days = seconds / day;
        std::int64_t rest = seconds % day;
        if (rest < 0) {
            rest += day;
            --days;
        }
        return {start_.civil_day + days, rest};
    }
    [[nodiscard]] std::chrono::seconds time_of_day() const { return std::chrono::seconds(local_now().seconds_of_day); }

    // The local clock jumps to `time_of_day` on the same day (a machine waking from sleep), while
    // the waits stand still.
    void set_time_of_day(std::chrono::seconds time_of_day) {
        const std::lock_guard lock(mutex_);
        start_.seconds_of_day = time_of_day.count() - std::chrono::duration_cast<std::chrono::seconds>(now_).count();
    }

    [[nodiscard]] Duration now() const {
        const std::lock_guard lock(mutex_);
        return now_;
    }

    // Moves time on, ending every wait whose end it reaches.
    void advance(Duration by) {
        std::vector<WakeAlarm> due;
        {
            const std::lock_guard lock(mutex_);
            now_ += by;
            for (auto& w : waits_) {
                if (!w.rung && w.wait.end() <= now_) {
                    w.rung = true;
                    due.push_back(w.alarm);
                }
            }
        }
        for (const auto& alarm : due) alarm.ring();
    }

    // The loop's next timed wait after those already taken by this call, once it has begun;
    // nothing if none begins within `patience` (of real time: the loop runs on a real thread).
    std::optional<Wait> next_wait(std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patience, [&] { return waits_.size() > taken_; })) return std::nullopt;
        return waits_[taken_++].wait;
    }

    // Whether the loop has begun a timed wait that no call has taken yet, waiting for it as
    // `next_wait` does; the wait stays to be taken.
    bool wait_begun(std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return waits_.size() > taken_; });
    }

    // Leaves the waits begun so far untaken: for a test about to wake the loop from the wait it
    // is in, so that the next wait taken is the one the wake-up leads to.
    void skip_begun() {
        const std::lock_guard lock(mutex_);
        taken_ = waits_.size();
    }

    // Moves time on to the end of `wait`, if it is not there yet.
    void expire(const Wait& wait) {
        const Duration left = wait.end() - now();
        advance(left > Duration::zero() ? left : Duration::zero());
    }

    // The next wait, ended by the passing of its whole time.
    std::optional<Wait> expire_next() {
        auto wait = next_wait();
        if (wait) expire(*wait);
        return wait;
    }

    // How many timed waits the loop has begun.
    [[nodiscard]] std::size_t waits() const {
        const std::lock_guard lock(mutex_);
        return waits_.size();
    }

private:
    struct Entry {
        Wait wait;
        WakeAlarm alarm;
        bool rung = false;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    learning::LocalMoment start_;
    Duration now_{};
    std::vector<Entry> waits_;
    std::size_t taken_ = 0;
};

}  // namespace quillory::test
