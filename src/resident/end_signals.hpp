#pragma once

#include <functional>
#include <memory>

#include "core/result.hpp"

class QObject;

namespace quillory::shell {

// The session's request that the program end (a log-out's SIGTERM, a terminal's Ctrl+C or its
// close), heard on the event loop of `context`, which then calls `quit`: the same end as the
// tray's Quit, so speech stops and the window process is told or ended. A second request while
// the first is still being carried out ends the process as the signal's default would. Held for
// the whole run; a platform without such signals holds nothing.
class EndSignals {
public:
    virtual ~EndSignals() = default;
};

Result<std::unique_ptr<EndSignals>> listen_for_end_signals(QObject* context, std::function<void()> quit);

}  // namespace quillory::shell
