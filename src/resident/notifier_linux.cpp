#include "resident/notifier_linux.hpp"

#include <algorithm>
#include <cstdint>

#include <QCoreApplication>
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

// A D-Bus string ends at its first NUL, so each one goes as U+FFFD and the text after it still
// reaches the user.
QString dbus_text(const std::string& text) { return QString::fromStdString(text).replace(QChar(0), QChar(0xFFFD)); }

}  // namespace

void NotificationClicks::remember(uint id, QStringList keys, OnAction on_action) {
    waiting_[id] = {std::move(keys), std::move(on_action), ++remembered_};
    if (waiting_.size() > most_remembered) {
        // The id remembered first: a restarted server counts from 1 again, so the smallest id
        // may well be the newest.
        const auto oldest = std::min_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
            return a.second.order < b.second.order;
        });
        waiting_.erase(oldest);
    }
}

void NotificationClicks::action_invoked(uint id, const QString& action_key) {
    const auto found = waiting_.find(id);
    // Only an action the notification carries; its other answers and the other
    // notifications' stay open.
    if (found == waiting_.end() || !found->second.keys.contains(action_key)) return;
    const auto on_action = std::move(found->second.on_action);
    waiting_.erase(found);
    on_action(action_key.toStdString());
}

void NotificationClicks::closed(uint id, uint /*reason*/) {
    waiting_.erase(id);
    if (card_ == id) card_ = 0;
}

void NotificationClicks::forget_all() {
    waiting_.clear();
    card_ = 0;
}

DbusNotifier::DbusNotifier(QDBusConnection bus, std::chrono::milliseconds ask_limit)
    : bus_(std::move(bus)),
      ask_limit_ms_(static_cast<int>(ask_limit.count())),
      clicks_(std::make_unique<NotificationClicks>()),
      owner_watch_(std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForOwnerChange)) {
    // Only the signals of the server that owns the name reach the slots.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), clicks_.get(),
                 SLOT(action_invoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), clicks_.get(), SLOT(closed(uint, uint)));
    QObject::connect(owner_watch_.get(), &QDBusServiceWatcher::serviceOwnerChanged, clicks_.get(), [this] {
        clicks_->forget_all();
        const std::lock_guard lock(mutex_);
        capabilities_.reset();
        ++servers_seen_;
    });
}

QString DbusNotifier::body_for_server(const std::string& body, bool server_parses_markup) {
    const QString text = dbus_text(body);
    return server_parses_markup ? text.toHtmlEscaped() : text;
}

std::optional<DbusNotifier::Capabilities> DbusNotifier::capabilities() {
    std::uint64_t asked_of = 0;
    {
        const std::lock_guard lock(mutex_);
        if (capabilities_) return capabilities_;
        asked_of = servers_seen_;
    }
    // Asked without the lock: the event loop takes it when the server changes, and must not
    // wait for as long as a slow server takes to answer.
    const QDBusReply<QStringList> reply = bus_.call(
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities")), QDBus::Block,
        ask_limit_ms_);
    if (!reply.isValid()) return std::nullopt;
    const Capabilities found{reply.value().contains(QStringLiteral("body-markup")),
                             reply.value().contains(QStringLiteral("actions"))};
    const std::lock_guard lock(mutex_);
    // Kept only while the server that answered still holds the name.
    if (servers_seen_ == asked_of) capabilities_ = found;
    return found;
}

bool DbusNotifier::server_parses_markup() {
    const auto known = capabilities();
    return known && known->body_markup;
}

bool DbusNotifier::has_actions() {
    const auto known = capabilities();
    return known && known->actions;
}

Result<void> DbusNotifier::show(const std::string& title, const std::string& body) {
    return show_clickable(title, body, {});
}

Result<void> DbusNotifier::show_clickable(const std::string& title, const std::string& body,
                                          std::function<void()> on_click) {
    if (!on_click) return send(title, body, {}, {}, false);
    // A clickable one carries the "default" action: a click on the notification itself.
    return send(title, body, {QStringLiteral("default"), QCoreApplication::translate("Reminder", "Open")},
                [on_click = std::move(on_click)](const std::string&) { on_click(); }, false);
}

Result<void> DbusNotifier::show_card(const Card& card, std::function<void(const std::string&)> on_action) {
    QStringList actions;
    for (const NotificationAction& action : card.actions) {
        actions << QString::fromStdString(action.key) << QString::fromStdString(action.label);
    }
    return send(card.title, card.body, actions, std::move(on_action), true);
}

Result<void> DbusNotifier::send(const std::string& title, const std::string& body, const QStringList& actions,
                                NotificationClicks::OnAction on_action, bool card) {
    if (!bus_.isConnected()) {
        return fail("no D-Bus session bus: " + bus_.lastError().message().toStdString());
    }
    auto notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), identifier()}};
    NotificationClicks* clicks = clicks_.get();
    const uint replaces = card ? clicks->card() : 0U;
    if (replaces != 0) {
        // Queued before the server can answer the new card, so no answer meant for it reaches
        // the card it replaces.
        QMetaObject::invokeMethod(clicks, [clicks, replaces] { clicks->forget(replaces); }, Qt::QueuedConnection);
    }
    notify << identifier()                              // app_name: who the notification is from
           << replaces                                  // replaces_id: a card takes the last card's place
           << QString()                                 // app_icon: the server's default
           << dbus_text(title)                          // summary
           << body_for_server(body, server_parses_markup())
           << actions
           << hints
           // A card waits for its answer (0: until the user acts on it or it is replaced); any
           // other notification stays as long as the server decides.
           << (card ? 0 : -1);
    // Handed over without waiting for the reply, so a slow server never holds up the caller.
    if (!on_action) {
        if (!bus_.send(notify)) {
            return fail("the notification could not be sent: " + bus_.lastError().message().toStdString());
        }
        return {};
    }
    // The reply names the id the server's signals will carry; it is read on the event-loop
    // thread, where the answers arrive.
    const QDBusPendingCall pending = bus_.asyncCall(notify);
    if (pending.isError()) {
        return fail("the notification could not be sent: " + pending.error().message().toStdString());
    }
    QStringList keys;
    for (qsizetype i = 0; i < actions.size(); i += 2) keys << actions[i];
    QMetaObject::invokeMethod(
        clicks,
        [clicks, pending, keys, card, on_action = std::move(on_action)]() mutable {
            auto* watcher = new QDBusPendingCallWatcher(pending, clicks);  // NOLINT: deleted when finished
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, clicks,
                             [clicks, keys, card, on_action = std::move(on_action)](QDBusPendingCallWatcher* done) mutable {
                                 const QDBusPendingReply<uint> reply = *done;
                                 if (reply.isValid()) {
                                     clicks->remember(reply.value(), keys, std::move(on_action));
                                     if (card) clicks->set_card(reply.value());
                                 }
                                 done->deleteLater();
                             });
        },
        Qt::QueuedConnection);
    return {};
}

std::unique_ptr<Notifier> make_platform_notifier() { return std::make_unique<DbusNotifier>(QDBusConnection::sessionBus()); }

}  // namespace quillory::shell
