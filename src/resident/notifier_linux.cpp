#include "resident/notifier_linux.hpp"

#include <algorithm>
#include <cstdint>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QThread>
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

// How long the program waits at its end for the server to take the closing of its cards.
constexpr int close_limit_ms = 500;
// How long a reminder waits for the server to say it took the notification; a server this slow
// is taken not to show it.
constexpr int notify_limit_ms = 10000;

// The answers that say no server holds the name and the bus could start none.
bool no_server(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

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

void NotificationClicks::add_shown(uint id) {
    const std::lock_guard lock(shown_mutex_);
    shown_.insert(id);
}

void NotificationClicks::drop_shown(uint id) {
    const std::lock_guard lock(shown_mutex_);
    shown_.erase(id);
}

std::vector<uint> NotificationClicks::take_shown() {
    const std::lock_guard lock(shown_mutex_);
    std::vector<uint> ids(shown_.begin(), shown_.end());
    shown_.clear();
    return ids;
}

void NotificationClicks::action_invoked(uint id, const QString& action_key) {
    const auto found = waiting_.find(id);
    // Only an action the notification carries; its other answers and the other
    // notifications' stay open. A card of an earlier run that a server kept has an id this run
    // was never given, so its buttons grade nothing.
    if (found == waiting_.end() || !found->second.keys.contains(action_key)) return;
    const auto on_action = std::move(found->second.on_action);
    waiting_.erase(found);
    // Answered, it can say nothing more: it goes from the screen on servers that leave it there
    // (dunst), before the answer shows what comes next.
    if (card_ == id) card_ = 0;
    drop_shown(id);
    if (close_) close_(id);
    on_action(action_key.toStdString());
}

void NotificationClicks::closed(uint id, uint /*reason*/) {
    waiting_.erase(id);
    drop_shown(id);
    if (card_ == id) card_ = 0;
}

void NotificationClicks::forget_all() {
    waiting_.clear();
    static_cast<void>(take_shown());
    card_ = 0;
}

DbusNotifier::DbusNotifier(QDBusConnection bus, std::chrono::milliseconds ask_limit)
    : bus_(std::move(bus)),
      ask_limit_ms_(static_cast<int>(ask_limit.count())),
      clicks_(std::make_unique<NotificationClicks>([this](uint id) { close(id); })),
      owner_watch_(std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForOwnerChange)) {
    // Only the signals of the server that owns the name reach the slots.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), clicks_.get(),
                 SLOT(action_invoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), clicks_.get(), SLOT(closed(uint, uint)));
    QObject::connect(owner_watch_.get(), &QDBusServiceWatcher::serviceOwnerChanged, clicks_.get(),
                     [this](const QString&, const QString&, const QString& new_owner) {
                         clicks_->forget_all();
                         {
                             const std::lock_guard lock(mutex_);
                             capabilities_.reset();
                             ++servers_seen_;
                         }
                         if (!new_owner.isEmpty()) set_missing(false);
                     });
    // A session whose bus starts a server when a notification is sent has one all the same.
    if (bus_.isConnected() && bus_.interface() != nullptr) {
        const QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(service);
        const QDBusReply<QStringList> startable = bus_.interface()->activatableServiceNames();
        missing_ = owned.isValid() && !owned.value() && startable.isValid() && !startable.value().contains(service);
    }
}

void DbusNotifier::set_missing(bool missing) {
    if (missing_.exchange(missing) == missing || !on_change_) return;
    QMetaObject::invokeMethod(clicks_.get(), on_change_, Qt::QueuedConnection);
}

void DbusNotifier::close(uint id) {
    auto closing = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    closing << id;
    static_cast<void>(bus_.send(closing));
}

void DbusNotifier::close_all() {
    const std::vector<uint> shown = clicks_->take_shown();
    std::vector<QDBusPendingCall> closing;
    closing.reserve(shown.size());
    for (const uint id : shown) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
        message << id;
        closing.push_back(bus_.asyncCall(message, close_limit_ms));
    }
    // All asked at once, so the wait is one bound however many there are.
    for (QDBusPendingCall& call : closing) call.waitForFinished();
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
    if (card) {
        // The card before goes first, and this one comes as a new notification: a server that
        // keeps a replaced notification's buttons (LXQt) would show the old card's under it.
        if (const uint before = clicks->card(); before != 0) {
            clicks->set_card(0);
            clicks->drop_shown(before);
            QMetaObject::invokeMethod(clicks, [clicks, before] { clicks->forget(before); }, Qt::QueuedConnection);
            close(before);
        }
    }
    notify << QStringLiteral("Quillory")                // app_name: who it is from, as servers show it
           << 0U                                        // replaces_id: always a notification of its own
           << identifier()                              // app_icon: the installed icon's name
           << dbus_text(title)                          // summary
           << body_for_server(body, server_parses_markup())
           << actions
           << hints
           // A card waits for its answer (0: until the user acts on it or it is closed); any
           // other notification stays as long as the server decides.
           << (card ? 0 : -1);
    // Handed over without waiting for the reply: nothing is answered on it.
    if (!on_action) {
        if (!bus_.send(notify)) {
            return fail("the notification could not be sent: " + bus_.lastError().message().toStdString());
        }
        return {};
    }
    // The reply says whether the server took it and names the id its signals will carry. The
    // caller is a reminder's thread or the command thread, never the event loop.
    const QDBusMessage reply = bus_.call(notify, QDBus::Block, notify_limit_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        const QDBusError error(reply);
        if (no_server(error)) set_missing(true);
        return fail("the notification could not be shown: " + error.name().toStdString() + ": " +
                    error.message().toStdString());
    }
    set_missing(false);
    const uint id = reply.arguments().constFirst().toUInt();
    clicks->add_shown(id);
    if (card) clicks->set_card(id);
    QStringList keys;
    for (qsizetype i = 0; i < actions.size(); i += 2) keys << actions[i];
    auto remember = [clicks, id, keys, on_action = std::move(on_action)]() mutable {
        clicks->remember(id, keys, std::move(on_action));
    };
    if (QThread::currentThread() == clicks->thread()) {
        remember();
    } else {
        QMetaObject::invokeMethod(clicks, std::move(remember), Qt::QueuedConnection);
    }
    return {};
}

std::unique_ptr<Notifier> make_platform_notifier() { return std::make_unique<DbusNotifier>(QDBusConnection::sessionBus()); }

}  // namespace quillory::shell
