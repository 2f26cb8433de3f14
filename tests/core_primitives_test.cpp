// The poisoning lock and the wake-up channel.
#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "core/wake_channel.hpp"

namespace quillory {
namespace {

using namespace std::chrono_literals;

TEST(Guarded, HolderLeavingByExceptionPoisonsEveryLaterLock) {
    Guarded<int> value(1);
    {
        auto guard = value.lock();
        ASSERT_TRUE(guard);
        **guard = 2;
    }
    EXPECT_FALSE(value.poisoned());

    EXPECT_THROW(
        {
            auto guard = value.lock();
            **guard = 3;
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);

    EXPECT_TRUE(value.poisoned());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto again = value.lock();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), lock_failure_text);
    }
}

TEST(Guarded, LockTakenDuringUnwindingOfAnotherExceptionStillReleasesCleanly) {
    Guarded<int> value(0);
    struct TouchOnUnwind {
        Guarded<int>& target;
        ~TouchOnUnwind() {
            auto guard = target.lock();
            **guard += 1;
        }
    };
    try {
        const TouchOnUnwind touch{value};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    // The lock was taken and released inside the unwinding, not by a failing holder.
    EXPECT_FALSE(value.poisoned());
    EXPECT_EQ(**value.lock(), 1);
}

TEST(WakeChannel, DeliversEveryMessageThenReportsClosing) {
    auto [sender, receiver] = make_wake_channel();
    const WakeSender copy = sender;
    EXPECT_TRUE(sender.send());
    EXPECT_TRUE(copy.send());
    EXPECT_EQ(receiver.receive_for(0s), WakeEvent::Woken);
    EXPECT_EQ(receiver.receive(), WakeEvent::Woken);
    EXPECT_EQ(receiver.receive_for(10ms), WakeEvent::TimedOut);

    {
        const WakeSender last_words = std::move(sender);
        EXPECT_TRUE(last_words.send());
    }
    // One sender is left: still open.
    EXPECT_EQ(receiver.receive_for(0s), WakeEvent::Woken);
    EXPECT_EQ(receiver.receive_for(0s), WakeEvent::TimedOut);
}

TEST(WakeChannel, ClosesWhenTheLastSenderGoesAndIgnoresSendsWithoutReceiver) {
    std::optional<WakeSender> sender;
    std::optional<WakeReceiver> receiver;
    {
        auto [s, r] = make_wake_channel();
        sender.emplace(std::move(s));
        receiver.emplace(std::move(r));
    }
    std::thread closer([&] {
        std::this_thread::sleep_for(20ms);
        sender.reset();
    });
    // A limit beyond what the clock can hold means waiting for a message or the closing only.
    EXPECT_EQ(receiver->receive_for(std::chrono::steady_clock::duration::max()), WakeEvent::Closed);
    closer.join();

    auto [s2, r2] = make_wake_channel();
    {
        const WakeReceiver gone = std::move(r2);
    }
    EXPECT_FALSE(s2.send());
}

TEST(WakeChannel, AnAlarmEndsOnlyTheWaitItWasMadeForAndAQueuedMessageWinsOverIt) {
    auto [sender, receiver] = make_wake_channel();
    std::optional<WakeAlarm> first;
    std::thread ringer;
    // Rung from another thread while the wait blocks.
    EXPECT_EQ(receiver.receive_until([&](WakeAlarm alarm) {
        first = alarm;
        ringer = std::thread([alarm] { alarm.ring(); });
        return false;
    }),
              WakeEvent::TimedOut);
    ringer.join();
    // The first wait's alarm rung again does not end the next wait; a message does.
    std::thread waker([&] {
        first->ring();
        static_cast<void>(sender.send());
    });
    EXPECT_EQ(receiver.receive_until([&](const WakeAlarm&) { return false; }), WakeEvent::Woken);
    waker.join();
    // A queued message ends the wait before it begins; a time already up ends it at once.
    ASSERT_TRUE(sender.send());
    bool armed = false;
    EXPECT_EQ(receiver.receive_until([&](const WakeAlarm&) { return armed = true; }), WakeEvent::Woken);
    EXPECT_FALSE(armed);
    EXPECT_EQ(receiver.receive_until([&](const WakeAlarm&) { return armed = true; }), WakeEvent::TimedOut);
    EXPECT_TRUE(armed);
}

TEST(WakeChannel, SenderOnAnotherThreadWakesABlockedReceiver) {
    auto [sender, receiver] = make_wake_channel();
    std::thread waker([s = sender] {
        std::this_thread::sleep_for(20ms);
        s.send();
    });
    EXPECT_EQ(receiver.receive(), WakeEvent::Woken);
    waker.join();
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

// Rows go out through the writer, everything else through the JSON library: both must
// produce the same bytes for the same text.
TEST(JsonWriter, EscapesExactlyLikeTheJsonLibrary) {
    std::string every_control;
    for (char c = 1; c < 0x20; ++c) {
        every_control.push_back(c);
    }
    for (const std::string& text :
         {std::string(), std::string("plain"), std::string("quote \" backslash \\ slash /"), every_control,
          std::string("nul \0 inside", 12), std::string("Straße École 日本 😀 \u2028\u2029\x7f")}) {
        JsonWriter out;
        out.string(text);
        EXPECT_EQ(std::move(out).take(), Json(text).dump()) << text;
    }
    for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max()}) {
        JsonWriter out;
        out.integer(n);
        EXPECT_EQ(std::move(out).take(), Json(n).dump());
    }
}

}  // namespace
}  // namespace quillory

namespace quillory::test {
namespace {

// Long ASCII runs are checked eight bytes at a time; a bad byte at any place after or
// inside such a run must still be found.
TEST(Utf8, InvalidBytesAreFoundAtEveryPlaceOfALongText) {
    const std::string ascii(40, 'a');
    for (std::size_t at = 0; at < ascii.size(); ++at) {
        for (const std::string bad : {"\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf"}) {
            std::string text = ascii;
            text.insert(at, bad);
            EXPECT_FALSE(is_valid_utf8(text)) << at;
        }
        std::string good = ascii;
        good.insert(at, "\xc3\xa9\xe8\xaa\x9e\xf0\x9f\x98\x80");
        EXPECT_TRUE(is_valid_utf8(good)) << at;
    }
}

}  // namespace
}  // namespace quillory::test
