#include "resident/event_loop_call.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include <QMetaObject>
#include <QThread>

namespace quillory::shell {
namespace {

const char* const ending_text = "the program is ending";

// One call handed to the event loop, settled once: by its work, or by the closing.
struct Pending {
    std::mutex mutex;
    std::condition_variable settled_cv;
    bool settled = false;
    Outcome out = fail(ending_text);

    void settle(Outcome outcome) {
        {
            const std::lock_guard lock(mutex);
            if (settled) return;
            settled = true;
            out = std::move(outcome);
        }
        settled_cv.notify_all();
    }
};

struct Calls {
    std::mutex mutex;
    bool closed = false;
    std::set<std::shared_ptr<Pending>> waiting;
};

Calls& calls() {
    static Calls all;
    return all;
}

}  // namespace

Outcome on_owner_thread(QObject* owner, std::function<Outcome()> work) {
    Calls& all = calls();
    if (QThread::currentThread() == owner->thread()) {
        // The loop's own thread: the closing runs there too, so it cannot come meanwhile.
        {
            const std::lock_guard lock(all.mutex);
            if (all.closed) return fail(ending_text);
        }
        return work();
    }
    auto pending = std::make_shared<Pending>();
    {
        const std::lock_guard lock(all.mutex);
        if (all.closed) return fail(ending_text);
        all.waiting.insert(pending);
    }
    // Run on the owner's thread, where the closing also runs: once closed, the work is skipped.
    // A destroyed owner drops the call unrun, and the closing before it answered it.
    QMetaObject::invokeMethod(
        owner,
        [pending, work = std::move(work)] {
            Calls& loop = calls();
            {
                const std::lock_guard lock(loop.mutex);
                if (loop.closed) return;
            }
            pending->settle(work());
            const std::lock_guard lock(loop.mutex);
            loop.waiting.erase(pending);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    pending->settled_cv.wait(lock, [&] { return pending->settled; });
    return pending->out;
}

void close_event_loop_calls() {
    std::set<std::shared_ptr<Pending>> waiting;
    {
        Calls& all = calls();
        const std::lock_guard lock(all.mutex);
        all.closed = true;
        waiting.swap(all.waiting);
    }
    for (const auto& pending : waiting) pending->settle(fail(ending_text));
}

}  // namespace quillory::shell
