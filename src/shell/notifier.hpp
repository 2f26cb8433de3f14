#pragma once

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

    // The tray icon once it shows, and null before it goes; on the event-loop thread. Services
    // that notify through the tray (Windows) keep it; the others need nothing of it.
    virtual void use_tray(QSystemTrayIcon* /*tray*/) {}
};

// The platform's service, attributed to the application identifier.
std::unique_ptr<Notifier> make_platform_notifier();

}  // namespace quillory::shell
