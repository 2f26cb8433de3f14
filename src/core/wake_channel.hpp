#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace quillory {

// An unbounded multi-producer, single-consumer channel of empty wake-up messages.
// Senders are cheap to copy; when the last sender is gone the receiver sees the
// channel closed. Sending never blocks for longer than a mutex hand-off.
namespace detail {
struct WakeShared {
    std::mutex mutex;
    std::condition_variable ready;
    std::uint64_t pending = 0;
    std::size_t senders = 0;
    bool receiver_alive = true;
    std::uint64_t alarmed_wait = 0;  // the latest wait handed an alarm
    std::uint64_t rung_wait = 0;     // the latest wait whose alarm rang
};
}  // namespace detail

enum class WakeEvent { Woken, TimedOut, Closed };

class WakeSender {
public:
    WakeSender(const WakeSender& other);
    WakeSender& operator=(const WakeSender& other);
    WakeSender(WakeSender&& other) noexcept = default;
    WakeSender& operator=(WakeSender&& other) noexcept;
    ~WakeSender();

    // False when nobody will ever receive the message.
    bool send() const;

private:
    friend std::pair<WakeSender, class WakeReceiver> make_wake_channel();
    explicit WakeSender(std::shared_ptr<detail::WakeShared> shared);
    void release() noexcept;

    std::shared_ptr<detail::WakeShared> shared_;
};

// Ends one wait of the receiver's as its time limit would: made for waits that a clock other
// than the steady one measures. Ringing after that wait is over changes nothing.
class WakeAlarm {
public:
    // From any thread.
    void ring() const;

private:
    friend class WakeReceiver;
    WakeAlarm(std::shared_ptr<detail::WakeShared> shared, std::uint64_t wait)
        : shared_(std::move(shared)), wait_(wait) {}

    std::shared_ptr<detail::WakeShared> shared_;
    std::uint64_t wait_;
};

// Wakes the receiver as a sender does, without keeping the channel open: handed out by the
// receiving side to what it sets going (a card answered after the loop showed it), so that the
// receiver still learns that the last real sender is gone.
class WakeNudge {
public:
    WakeNudge() = default;
    // False when nobody will ever receive the message.
    bool send() const;

private:
    friend class WakeReceiver;
    explicit WakeNudge(std::weak_ptr<detail::WakeShared> shared) : shared_(std::move(shared)) {}
    std::weak_ptr<detail::WakeShared> shared_;
};

class WakeReceiver {
public:
    [[nodiscard]] WakeNudge nudge() const { return WakeNudge(shared_); }
    WakeReceiver(WakeReceiver&&) noexcept = default;
    WakeReceiver& operator=(WakeReceiver&&) noexcept = default;
    WakeReceiver(const WakeReceiver&) = delete;
    WakeReceiver& operator=(const WakeReceiver&) = delete;
    ~WakeReceiver();

    // Waits without a time limit: Woken or Closed.
    WakeEvent receive();
    // Waits until the message, the closing or the time limit; a limit past what the
    // clock can represent waits like receive().
    WakeEvent receive_for(std::chrono::steady_clock::duration limit);
    // Waits until the message, the closing or the ring of the alarm handed to `arm` (TimedOut).
    // `arm` runs only when the wait is about to block (no message is queued), under the
    // channel's lock: it must not send or ring, and answers true when the time is up already.
    WakeEvent receive_until(const std::function<bool(WakeAlarm)>& arm);

private:
    friend std::pair<WakeSender, WakeReceiver> make_wake_channel();
    explicit WakeReceiver(std::shared_ptr<detail::WakeShared> shared) : shared_(std::move(shared)) {}
    WakeEvent take_locked();  // caller holds the mutex

    std::shared_ptr<detail::WakeShared> shared_;
};

std::pair<WakeSender, WakeReceiver> make_wake_channel();

// The sending end that "update_settings" posts to, registered as managed state.
struct SchedulerHandle {
    WakeSender sender;
};

}  // namespace quillory
