#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "core/dispatcher.hpp"

namespace quillory::shell {

// Runs `work` on the thread `owner` lives on and answers what it answers: for the commands that
// read or change an object of the event loop, which run on the command thread. The event loop
// never waits for the command thread, so this wait cannot close a circle.
template <class Work>
Outcome on_owner_thread(QObject* owner, Work work) {
    if (QThread::currentThread() == owner->thread()) return work();
    Outcome out = fail("the program is ending");
    QMetaObject::invokeMethod(owner, [&out, &work] { out = work(); }, Qt::BlockingQueuedConnection);
    return out;
}

}  // namespace quillory::shell
