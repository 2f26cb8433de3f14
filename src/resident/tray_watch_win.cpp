#include "resident/tray_watch.hpp"

namespace quillory::shell {
namespace {

// Explorer's notification area is part of the desktop itself; Qt puts the icon back whenever
// Explorer's taskbar is made again after a restart.
class WindowsTrayWatch final : public TrayWatch {
public:
    [[nodiscard]] bool present() override { return true; }
};

}  // namespace

std::unique_ptr<TrayWatch> make_platform_tray_watch() { return std::make_unique<WindowsTrayWatch>(); }

}  // namespace quillory::shell
