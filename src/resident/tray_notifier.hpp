#pragma once

#include <mutex>

#include "resident/notifier.hpp"

namespace quillory::shell {

// Reminders as the tray icon's message, which Windows 10 and 11 show as a toast under the
// program's name; the toast goes with the icon when the program ends, and the next message takes
// its place. Before the tray exists, and after it is gone, a notification fails: nobody could
// see it.
class TrayNotifier final : public Notifier {
public:
    Result<void> show(const std::string& title, const std::string& body) override;
    Result<void> show_clickable(const std::string& title, const std::string& body,
                                std::function<void()> on_click) override;
    void use_tray(QSystemTrayIcon* tray) override;

private:
    std::mutex mutex_;
    QSystemTrayIcon* tray_ = nullptr;         // guarded by mutex_
    std::function<void()> last_click_;        // guarded by mutex_
};

}  // namespace quillory::shell
