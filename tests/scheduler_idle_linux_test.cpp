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

TEST_F(Scheduler, WaitingUsesNoProcessorTime) {
    // Shared: the thread records its end after the test's body is gone.
    const auto thread = std::make_shared<std::atomic<pid_t>>(0);
    log_->on_record = [thread] { *thread = static_cast<pid_t>(syscall(SYS_gettid)); };
    start(1000ms);
    const pid_t tid = *thread;
    // The state is reported just before the thread blocks; let it get there.
    std::this_thread::sleep_for(200ms);
    const long idle_before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(context_switches(tid), idle_before) << "the idle scheduler woke up";

    // Counting down a long interval is just as quiet.
    store().call("update_settings", R"({"intervalMinutes":60,"isActive":true})");
    ASSERT_TRUE(log_->wait_for(State::CountingDown, 1));
    std::this_thread::sleep_for(200ms);
    const long counting_before = context_switches(tid);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(context_switches(tid), counting_before) << "the counting-down scheduler woke up";
}

}  // namespace
}  // namespace quillory::test
