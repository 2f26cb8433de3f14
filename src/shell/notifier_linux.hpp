#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "shell/notifier.hpp"

namespace quillory::shell {

// Clicks on our own notifications: the server's signals, taken for the ids it gave to the
// notifications we sent and nothing else. Lives on the event-loop thread.
class NotificationClicks final : public QObject {
    Q_OBJECT
public:
    void remember(uint id, std::function<void()> on_click);
    [[nodiscard]] bool awaits(uint id) const { return waiting_.contains(id); }

public slots:
    void action_invoked(uint id, const QString& action_key);
    void closed(uint id, uint reason);

private:
    // A server that never says a notification closed must not make this grow for ever.
    static constexpr std::size_t most_remembered = 64;
    std::map<uint, std::function<void()>> waiting_;
};

// org.freedesktop.Notifications on a D-Bus session bus.
class DbusNotifier final : public Notifier {
public:
    // The clicks' slots are let go of by Qt when their object goes with this notifier.
    explicit DbusNotifier(QDBusConnection bus);

    Result<void> show(const std::string& title, const std::string& body) override;
    Result<void> show_clickable(const std::string& title, const std::string& body,
                                std::function<void()> on_click) override;

    // True once the server's id for a clickable notification is known, until it is clicked or
    // closed; on the event-loop thread.
    [[nodiscard]] bool awaits_click(uint id) const { return clicks_->awaits(id); }

    // The body as the server must receive it so that it displays exactly `body`.
    static QString body_for_server(const std::string& body, bool server_parses_markup);

private:
    bool server_parses_markup();

    QDBusConnection bus_;
    std::mutex mutex_;
    std::optional<bool> parses_markup_;
    std::unique_ptr<NotificationClicks> clicks_;
};

}  // namespace quillory::shell
