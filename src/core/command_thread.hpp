#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/result.hpp"

namespace quillory {

// One thread of its own that runs what it is handed one at a time, in the order handed: the
// commands that answer at once run here, so whoever hands them over (the event loop) never
// waits for the store they wait for, and they still see each other's effects in arrival order.
class CommandThread {
    struct Key {};

public:
    static Result<std::unique_ptr<CommandThread>> start();

    explicit CommandThread(Key /*made by start*/) {}
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;
    // Lets the work under way finish and drops what is still queued.
    ~CommandThread();

    // The same, now: from here on nothing is taken or run, so that what the commands reach may
    // go. Whoever the work under way waits for must not wait for this.
    void stop();

    // Queues `work`; never waits for more than the queue's mutex. From any thread.
    void post(std::function<void()> work);

private:
    // Shared with the thread, so that it may outlive this object when it is the thread's own
    // work that lets go of it.
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> work;
        bool ending = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::thread thread_;
};

}  // namespace quillory
