#include "shell/notifier_linux.hpp"

#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include "quillory/identity.hpp"

namespace quillory::shell {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QString identifier() {
    return QString::fromUtf8(identity::identifier.data(), static_cast<qsizetype>(identity::identifier.size()));
}

}  // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus) : bus_(std::move(bus)) {}

QString DbusNotifier::body_for_server(const std::string& body, bool server_parses_markup) {
    const QString text = QString::fromStdString(body);
    return server_parses_markup ? text.toHtmlEscaped() : text;
}

bool DbusNotifier::server_parses_markup() {
    const std::lock_guard lock(mutex_);
    if (!parses_markup_) {
        const QDBusReply<QStringList> capabilities =
            bus_.call(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities")),
                      QDBus::Block, 2000);
        if (!capabilities.isValid()) {
            // Ask again next time: the server may not have started yet.
            return false;
        }
        parses_markup_ = capabilities.value().contains(QStringLiteral("body-markup"));
    }
    return *parses_markup_;
}

Result<void> DbusNotifier::show(const std::string& title, const std::string& body) {
    if (!bus_.isConnected()) {
        return fail("no D-Bus session bus: " + bus_.lastError().message().toStdString());
    }
    auto notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), identifier()}};
    notify << identifier()                              // app_name: who the notification is from
           << 0U                                        // replaces_id: always a new one
           << QString()                                 // app_icon: the server's default
           << QString::fromStdString(title)             // summary
           << body_for_server(body, server_parses_markup())
           << QStringList()                             // no actions
           << hints
           << -1;                                       // the server decides how long it stays
    // Handed over without waiting for the reply, so a slow server never holds up the caller.
    if (!bus_.send(notify)) {
        return fail("the notification could not be sent: " + bus_.lastError().message().toStdString());
    }
    return {};
}

std::unique_ptr<Notifier> make_platform_notifier() { return std::make_unique<DbusNotifier>(QDBusConnection::sessionBus()); }

}  // namespace quillory::shell
