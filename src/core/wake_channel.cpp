/*
 * Carries counted wake-ups from many senders to one receiver through a shared block guarded by one
 * mutex. A send raises `pending` and signals `ready`; a receive sleeps until a message is pending
 * or no sender is left, then takes one message or reports the closing. Senders are counted apart
 * from the shared_ptr's own count, so receivers, nudges and alarms can refer to the block without
 * holding the channel open.
 */
#include "core/wake_channel.hpp"

namespace quillory {

std::pair<WakeSender, WakeReceiver> make_wake_channel() {
    auto shared = std::make_shared<detail::WakeShared>();
    return {WakeSender(shared), WakeReceiver(shared)};
}

WakeSender::WakeSender(std::shared_ptr<detail::WakeShared> shared) : shared_(std::move(shared)) {
    const std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
}

// Goes through the counting constructor, so a copy is one more sender.
WakeSender::WakeSender(const WakeSender& other) : WakeSender(other.shared_) {}

WakeSender& WakeSender::operator=(const WakeSender& other) {
    if (this != &other) {
        WakeSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

WakeSender& WakeSender::operator=(WakeSender&& other) noexcept {
    if (this != &other) {
        // Leaves the old channel first, which closes it if this was its last sender. The count of
        // the new one stays as it is, since `other` hands over its place.
        release();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

WakeSender::~WakeSender() { release(); }

void WakeSender::release() noexcept {
    // A sender that was moved from holds nothing and has no place in the count to give back.
    if (!shared_) {
        return;
    }
    bool closed = false;
    {
        const std::lock_guard lock(shared_->mutex);
        closed = --shared_->senders == 0;
    }
    if (closed) {
        shared_->ready.notify_all();
    }
    shared_.reset();
}

bool WakeNudge::send() const {
    // The lock keeps the block alive until the notify below is done.
    const auto shared = shared_.lock();
    if (!shared) return false;
    {
        const std::lock_guard lock(shared->mutex);
        if (!shared->receiver_alive) return false;
        ++shared->pending;
    }
    shared->ready.notify_one();
    return true;
}

bool WakeSender::send() const {
    if (!shared_) {
        return false;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->receiver_alive) {
            return false;
        }
        ++shared_->pending;
    }
    shared_->ready.notify_one();
    return true;
}

WakeReceiver::~WakeReceiver() {
    if (shared_) {
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->pending = 0;
    }
}

WakeEvent WakeReceiver::take_locked() {
    // Messages already queued are delivered before the closing is reported.
    if (shared_->pending > 0) {
        --shared_->pending;
        return WakeEvent::Woken;
    }
    return WakeEvent::Closed;
}

WakeEvent WakeReceiver::receive() {
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait(lock, [&] { return shared_->pending > 0 || shared_->senders == 0; });
    return take_locked();
}

WakeEvent WakeReceiver::receive_for(std::chrono::steady_clock::duration limit) {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    // Written as a subtraction because `now + limit` could overflow.
    if (limit > Clock::time_point::max() - now) {
        return receive();
    }
    std::unique_lock lock(shared_->mutex);
    const bool arrived = shared_->ready.wait_until(
        lock, now + limit, [&] { return shared_->pending > 0 || shared_->senders == 0; });
    if (!arrived) {
        return WakeEvent::TimedOut;
    }
    return take_locked();
}

void WakeAlarm::ring() const {
    {
        const std::lock_guard lock(shared_->mutex);
        // Numbers only rise: a late ring for wait 3 leaves `rung_wait` at 3, which cannot end wait
        // 4.
        if (shared_->rung_wait >= wait_) return;
        shared_->rung_wait = wait_;
    }
    shared_->ready.notify_all();
}

WakeEvent WakeReceiver::receive_until(const std::function<bool(WakeAlarm)>& arm) {
    std::unique_lock lock(shared_->mutex);
    const auto ended = [&] { return shared_->pending > 0 || shared_->senders == 0; };
    if (ended()) return take_locked();
    const std::uint64_t wait = ++shared_->alarmed_wait;
    // The mutex is held from here until the wait sleeps, so a ring from another thread cannot fall
    // in between and be lost.
    if (arm(WakeAlarm(shared_, wait))) return WakeEvent::TimedOut;
    shared_->ready.wait(lock, [&] { return ended() || shared_->rung_wait >= wait; });
    // A message that came with the ring wins, as it does against a time limit.
    if (ended()) return take_locked();
    return WakeEvent::TimedOut;
}

}  // namespace quillory
