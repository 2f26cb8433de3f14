#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

class QSystemTrayIcon;

namespace quillory::shell {

// The desktop's notification service, as the shell uses it: one call per reminder.
// Safe to call from any thread; it hands the notification over and does not wait for it
// to be displayed.
class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    virtual ~Notifier() = default;

    virtual Result<void> show(const std::string& title, const std::string& body) = 0;

    // A notification whose click runs `on_click` on the event-loop thread. A service that
    // cannot tell clicks shows it as any other.
    virtual Result<void> show_clickable(const std::string& title, const std::string& body,
                                        std::function<void()> /*on_click*/) {
        return show(title, body);
    }

    // The tray icon once it shows, and null before it goes; on the event-loop thread. Services
    // that notify through the tray (Windows) keep it; the others need nothing of it.
    virtual void use_tray(QSystemTrayIcon* /*tray*/) {}
};

// The platform's service, attributed to the application identifier.
std::unique_ptr<Notifier> make_platform_notifier();

}  // namespace quillory::shell
