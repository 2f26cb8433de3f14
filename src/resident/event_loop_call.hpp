#pragma once

#include <functional>

#include <QObject>

#include "core/dispatcher.hpp"

namespace quillory::shell {

// Runs `work` on the thread `owner` lives on and answers what it answers: for the commands that
// read or change an object of the event loop, which run on the command thread. The event loop
// never waits for the command thread, so this wait cannot close a circle. Once the calls are
// closed, no work runs and each call, waiting or new, answers that the program is ending.
Outcome on_owner_thread(QObject* owner, std::function<Outcome()> work);

// From the event loop's thread, as the program ends and before the objects the work reaches go:
// every call still waiting answers at once, and none runs any more.
void close_event_loop_calls();

}  // namespace quillory::shell
