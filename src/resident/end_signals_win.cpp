#include "resident/end_signals.hpp"

namespace quillory::shell {

// A Windows session's end reaches the program as the system's end-of-session messages, which
// Qt turns into the application's own end; there is no signal to hear.
Result<std::unique_ptr<EndSignals>> listen_for_end_signals(QObject* /*context*/, std::function<void()> /*quit*/) {
    return std::make_unique<EndSignals>();
}

}  // namespace quillory::shell
