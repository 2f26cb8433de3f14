/*
 * Runs queued work on one thread: post appends under the mutex and wakes run, which takes the
 * front item, until stop sets the ending flag that both check.
 */
#include "core/command_thread.hpp"

#include <system_error>

namespace quillory {

Result<std::unique_ptr<CommandThread>> CommandThread::start() {
    auto thread = std::make_unique<CommandThread>(Key{});
    try {
        thread->thread_ = std::thread([queue = thread->queue_] { run(queue); });
    } catch (const std::system_error&) {
        return fail("failed to spawn thread");
    }
    return thread;
}

CommandThread::~CommandThread() { stop(); }

void CommandThread::stop() {
    // Declared outside the lock's scope, so the dropped closures are destroyed with the mutex free
    // and their destructors may call post.
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->ending = true;
        dropped.swap(queue_->work);
    }
    queue_->ready.notify_all();
    // Reached on the thread itself when its own work calls stop; joining there would be a
    // deadlock.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else if (thread_.joinable()) {
        thread_.join();
    }
}

void CommandThread::post(std::function<void()> work) {
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->ending) return;
        queue_->work.push_back(std::move(work));
    }
    queue_->ready.notify_one();
}

void CommandThread::run(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [&] { return queue->ending || !queue->work.empty(); });
            if (queue->ending) return;
            work = std::move(queue->work.front());
            queue->work.pop_front();
        }
        // Runs with the mutex released, so the work may itself post or stop.
        work();
    }
}

}  // namespace quillory
