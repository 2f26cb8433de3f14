// The waiting scheduler thread, seen through Linux's per-thread counters.
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scheduler_fixture.hpp"

namespace quillory::test {
namespace {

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

// Whether the thread has gone to sleep, as the kernel tells it; waited for, as it comes a moment
// after the state that the loop reports just before it blocks.
bool wait_until_asleep(pid_t tid) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "tid (name) S ...": the state follows the name's closing parenthesis.
        const auto name_end = line.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S') return true;
        std::this_thread::yield();
    }
    return false;
}

TEST_F(Scheduler, WaitingUsesNoProcessorTime) {
    // Shared: the thread records its end after the test's body is gone.
    const auto thread = std::make_shared<std::atomic<pid_t>>(0);
    log_->on_record = [thread] { *thread = static_cast<pid_t>(syscall(SYS_gettid)); };
    start_on_the_real_clock(1000ms);
    const pid_t tid = *thread;
    ASSERT_TRUE(wait_until_asleep(tid));
    const long idle_before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(context_switches(tid), idle_before) << "the idle scheduler woke up";

    // Counting down a long interval is just as quiet.
    store().call("update_settings", R"({"intervalMinutes":60,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    ASSERT_TRUE(wait_until_asleep(tid));
    const long counting_before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(context_switches(tid), counting_before) << "the counting-down scheduler woke up";
}

}  // namespace
}  // namespace quillory::test
