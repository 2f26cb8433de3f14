#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop.hpp"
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

    // A notification whose click runs `on_click` on the event-loop thread, closed once clicked. A
    // service that cannot tell clicks shows it as any other. Fails as show_card does.
    virtual Result<void> show_clickable(const std::string& title, const std::string& body,
                                        std::function<void()> /*on_click*/) {
        return show(title, body);
    }

    // Whether the service shows buttons of a notification's own (show_card).
    virtual bool has_actions() { return false; }

    // A card in the reminder's own place: the one shown there before is closed first, and this
    // one comes as a new notification (a server may keep a replaced card's buttons). `on_action`
    // runs on the event-loop thread at most once, with one of the card's own keys, and the card
    // is closed once answered. A service without buttons shows it as any other notification.
    // Fails when the service did not take it (none runs, or it answered an error); it waits for
    // the service's answer for a bounded time, so call it off the event loop.
    virtual Result<void> show_card(const Card& card, std::function<void(const std::string&)> /*on_action*/) {
        return show(card.title, card.body);
    }

    // Closes every card and clickable notification of this run still on screen, whose answers
    // nobody would hear once the program ends; on the event-loop thread, returning once the
    // service has taken each close or a short bound has passed.
    virtual void close_all() {}

    // True while no notification service runs (none at the start, or a reminder found none),
    // until one appears; `on_change` runs on the event-loop thread each time that changes. Set once.
    [[nodiscard]] virtual bool service_missing() const { return false; }
    virtual void on_service_change(std::function<void()> /*on_change*/) {}

    // The tray icon once it shows, and null before it goes; on the event-loop thread. Services
    // that notify through the tray (Windows) keep it; the others need nothing of it.
    virtual void use_tray(QSystemTrayIcon* /*tray*/) {}
};

// The platform's service, attributed to the application identifier.
std::unique_ptr<Notifier> make_platform_notifier();

}  // namespace quillory::shell
