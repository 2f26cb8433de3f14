#include "shell/notifier_linux.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

void NotificationClicks::remember(uint id, std::function<void()> on_click) {
    waiting_[id] = std::move(on_click);
    if (waiting_.size() > most_remembered) waiting_.erase(waiting_.begin());  // the oldest id
}

void NotificationClicks::action_invoked(uint id, const QString& action_key) {
    const auto found = waiting_.find(id);
    if (found == waiting_.end() || action_key != QStringLiteral("default")) return;
    const auto on_click = std::move(found->second);
    waiting_.erase(found);
    on_click();
}

void NotificationClicks::closed(uint id, uint /*reason*/) { waiting_.erase(id); }

DbusNotifier::DbusNotifier(QDBusConnection bus) : bus_(std::move(bus)), clicks_(std::make_unique<NotificationClicks>()) {
    // Only the signals of the server that owns the name reach the slots.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), clicks_.get(),
                 SLOT(action_invoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), clicks_.get(), SLOT(closed(uint, uint)));
}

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
    return show_clickable(title, body, {});
}

Result<void> DbusNotifier::show_clickable(const std::string& title, const std::string& body,
                                          std::function<void()> on_click) {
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
           // A clickable one carries the "default" action: a click on the notification itself.
           << (on_click ? QStringList{QStringLiteral("default"), QStringLiteral("Open")} : QStringList())
           << hints
           << -1;                                       // the server decides how long it stays
    // Handed over without waiting for the reply, so a slow server never holds up the caller.
    if (!on_click) {
        if (!bus_.send(notify)) {
            return fail("the notification could not be sent: " + bus_.lastError().message().toStdString());
        }
        return {};
    }
    // The reply names the id the server's signals will carry; it is read on the event-loop
    // thread, where the clicks arrive.
    const QDBusPendingCall pending = bus_.asyncCall(notify);
    if (pending.isError()) {
        return fail("the notification could not be sent: " + pending.error().message().toStdString());
    }
    NotificationClicks* clicks = clicks_.get();
    QMetaObject::invokeMethod(
        clicks,
        [clicks, pending, on_click = std::move(on_click)]() mutable {
            auto* watcher = new QDBusPendingCallWatcher(pending, clicks);  // NOLINT: deleted when finished
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, clicks,
                             [clicks, on_click = std::move(on_click)](QDBusPendingCallWatcher* done) mutable {
                                 const QDBusPendingReply<uint> reply = *done;
                                 if (reply.isValid()) clicks->remember(reply.value(), std::move(on_click));
                                 done->deleteLater();
                             });
        },
        Qt::QueuedConnection);
    return {};
}

std::unique_ptr<Notifier> make_platform_notifier() { return std::make_unique<DbusNotifier>(QDBusConnection::sessionBus()); }

}  // namespace quillory::shell
