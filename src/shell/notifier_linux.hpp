#pragma once

#include <mutex>
#include <optional>

#include <QDBusConnection>
#include <QString>

#include "shell/notifier.hpp"

namespace quillory::shell {

// org.freedesktop.Notifications on a D-Bus session bus.
class DbusNotifier final : public Notifier {
public:
    explicit DbusNotifier(QDBusConnection bus);

    Result<void> show(const std::string& title, const std::string& body) override;

    // The body as the server must receive it so that it displays exactly `body`.
    static QString body_for_server(const std::string& body, bool server_parses_markup);

private:
    bool server_parses_markup();

    QDBusConnection bus_;
    std::mutex mutex_;
    std::optional<bool> parses_markup_;
};

}  // namespace quillory::shell
