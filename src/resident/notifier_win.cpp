#include "resident/tray_notifier.hpp"

namespace quillory::shell {

// The tray's message for now; a WinRT toast with actions can take its place behind Notifier.
std::unique_ptr<Notifier> make_platform_notifier() { return std::make_unique<TrayNotifier>(); }

}  // namespace quillory::shell
