#include <QSystemTrayIcon>

#include "shell/tray_watch.hpp"

namespace quillory::shell {
namespace {

// Explorer's notification area is part of the shell itself, and Qt follows Explorer's
// restarts on its own.
class WindowsTrayWatch final : public TrayWatch {
public:
    [[nodiscard]] bool present() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
};

}  // namespace

std::unique_ptr<TrayWatch> make_platform_tray_watch() { return std::make_unique<WindowsTrayWatch>(); }

}  // namespace quillory::shell
