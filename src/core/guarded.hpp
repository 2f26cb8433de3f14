#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "core/result.hpp"

namespace quillory {

// The one text every command answers when it meets a lock that a failed holder left behind.
inline constexpr const char* lock_failure_text = "poisoned lock: another task failed inside";

// A value behind a mutex that is marked poisoned when a holder leaves by an exception,
// so later users learn that the value may be half-changed instead of trusting it.
template <class T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_on_entry_) {
                owner_->poisoned_.store(true, std::memory_order_release);
            }
        }

        T& operator*() const noexcept { return owner_->value_; }
        T* operator->() const noexcept { return &owner_->value_; }

    private:
        friend class Guarded;
        Guard(Guarded& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)), exceptions_on_entry_(std::uncaught_exceptions()) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_on_entry_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Blocks until the value is free; a poisoned value answers the lock-failure text.
    Result<Guard> lock() {
        std::unique_lock lock(mutex_);
        if (poisoned_.load(std::memory_order_acquire)) {
            return fail(lock_failure_text);
        }
        return Guard(*this, std::move(lock));
    }

    [[nodiscard]] bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

}  // namespace quillory
