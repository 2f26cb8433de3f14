#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop.hpp"
#include "core/result.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"

namespace quillory {

// The scheduler's states, reported to an optional observer as each is entered.
// Quiet: reminders are on, but it is inside the quiet hours; the wait lasts until they end.
// StoreBusy: another program held the file past the busy timeout; the loop waits a while (longer
// each time it is still held) and tries the same step again.
enum class SchedulerState {
    ReadingSettings,
    Idle,
    CountingDown,
    CountingDownFallback,
    Drawing,
    Showing,
    Ended,
    Quiet,
    StoreBusy
};

struct SchedulerOptions {
    // The length of one minute of the interval setting; tests shorten it.
    std::chrono::steady_clock::duration minute = std::chrono::minutes(1);
    // Called on the scheduler thread; must not block.
    std::function<void(SchedulerState)> observer;
    // The local time of day that quiet hours are read against; the platform's clock when empty.
    // A clock of its own runs at one day per 1440 `minute`s, as the waits do.
    std::function<std::chrono::seconds()> time_of_day;
    // The local date and time that learning days are counted by; the platform's when empty.
    std::function<learning::LocalMoment()> local_now;
    // How the loop waits for a wake-up with a time limit; on the steady clock when empty. Tests
    // pass a clock of their own, which moves only when they move it.
    std::function<WakeEvent(WakeReceiver&, std::chrono::steady_clock::duration)> wait_for;
    // The steady clock that a card's time on screen is measured by; the steady clock's own when
    // empty. Tests pass the clock their waits run on.
    std::function<std::chrono::steady_clock::duration()> steady_now;
};

// The wait for a stored interval: values below one minute wait one minute so words never
// come back to back; nothing means the interval is too long to represent, so only a
// wake-up ends the wait.
std::optional<std::chrono::steady_clock::duration> reminder_wait(std::int64_t interval_minutes,
                                                                 std::chrono::steady_clock::duration minute);

// How long the loop waits before trying a busy store again, after `failures` tries in a row met
// it busy (1 for the first): a second of `minute` doubling each time, at most a quarter of it.
std::chrono::steady_clock::duration busy_retry_wait(int failures, std::chrono::steady_clock::duration minute);

// Shows one drawn word: the word as title; meaning, a line break and the bracketed topic as body;
// a click opens the word. Where no notification could show it, it comes in the program's own
// window for `lasting`, with the way to the word; the answer is the notification's.
Result<void> show_word(Desktop& desktop, const Word& word, const WordLink& link,
                       std::chrono::steady_clock::duration lasting);

// Starts the reminder thread and answers the sending end of its wake-up channel.
// The thread is never joined: it ends when the channel closes or the lock is poisoned.
Result<SchedulerHandle> start_scheduler(std::shared_ptr<Desktop> desktop, std::shared_ptr<DbState> db,
                                        SchedulerOptions options = {});

}  // namespace quillory
