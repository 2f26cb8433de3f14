#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

class WakeReceiver {
public:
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
