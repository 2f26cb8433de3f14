#include <cstdlib>
#include <memory>
#include <string>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <xcb/xcb.h>

#include "resident/tray_watch.hpp"

namespace quillory::shell {
namespace {

const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcher_path = QStringLiteral("/StatusNotifierWatcher");

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Two kinds of notification area: a StatusNotifierItem host, reached through the watcher on
// the session bus, and an XEmbed tray, the owner of the screen's tray selection. Qt picks
// between them once, when the first icon is made, so the icon waits until one of them is
// there: made earlier, it would stay with XEmbed for good and never reach a host that speaks
// StatusNotifierItem only (a Wayland panel).
class LinuxTrayWatch final : public TrayWatch {
    Q_OBJECT
public:
    LinuxTrayWatch() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* names = new QDBusServiceWatcher(watcher_service, bus,  // NOLINT: owned by this object
                                                  QDBusServiceWatcher::WatchForRegistration |
                                                      QDBusServiceWatcher::WatchForUnregistration,
                                                  this);
            connect(names, &QDBusServiceWatcher::serviceRegistered, this, [this] { ask_watcher(); });
            connect(names, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
                watcher_on_bus_ = false;
                host_registered_ = false;
                emit changed();
            });
            // The watcher may come up before its host registers with it. From any sender: the
            // watcher's signal can come before the bus has told us who owns its name.
            bus.connect(QString(), watcher_path, watcher_service, QStringLiteral("StatusNotifierHostRegistered"), this,
                        SLOT(host_registered()));
            ask_watcher();
        } else {
            answered_ = true;
        }
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) watch_tray_selection();
        host_patience_.setSingleShot(true);
        host_patience_.setInterval(host_patience_ms);
        connect(&host_patience_, &QTimer::timeout, this, [this] {
            host_patience_over_ = true;
            emit changed();
        });
        ask_again_.setSingleShot(true);
        connect(&ask_again_, &QTimer::timeout, this, [this] { ask_watcher(); });
    }

    [[nodiscard]] bool present() override {
        if (host_registered_) return true;
        const bool owned = tray_selection_owned();
        // Asking reads the display: a tray's announcement may wait in the queue now, with
        // nothing left on the socket to wake us for it.
        if (connection_) QMetaObject::invokeMethod(this, [this] { read_display(); }, Qt::QueuedConnection);
        if (!owned) return false;
        // Until the watcher has answered, whether a host will come is not known.
        if (!answered_) return false;
        // An XEmbed tray beside a watcher whose host has yet to register (Xfce's status tray
        // takes both, one after the other): as Qt's choice is for good, the host has a moment
        // to come first. A watcher that never gets a host leaves the icon to XEmbed after it.
        if (host_patience_over_ || !watcher_on_bus_) return true;
        if (!host_patience_.isActive()) host_patience_.start();
        return false;
    }

private slots:
    // Anyone on the bus may send this, as often as it likes: it is asked about at most once a
    // second, and a signal within that second is answered by the question after it.
    void host_registered() {
        if (asked_.isValid() && asked_.elapsed() < resend_ms) {
            if (!ask_again_.isActive()) ask_again_.start(static_cast<int>(resend_ms - asked_.elapsed()));
            return;
        }
        ask_watcher();
    }

private:
    // What Qt itself asks before it speaks StatusNotifierItem, asked without waiting: the answer
    // (or a watcher that does not answer soon, which has no host worth waiting for) comes back
    // to the event loop, which meanwhile goes on.
    void ask_watcher() {
        asked_.start();
        QDBusMessage get = QDBusMessage::createMethodCall(watcher_service, watcher_path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << watcher_service << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* pending = new QDBusPendingCallWatcher(  // NOLINT: deletes itself once answered
            QDBusConnection::sessionBus().asyncCall(get, watcher_patience_ms), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *answered;
            const bool gone = reply.isError() && (reply.error().type() == QDBusError::ServiceUnknown ||
                                                  reply.error().name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"));
            const bool host = !reply.isError() && reply.value().variant().toBool();
            if (answered_ && watcher_on_bus_ == !gone && host_registered_ == host) return;
            answered_ = true;
            watcher_on_bus_ = !gone;
            host_registered_ = host;
            emit changed();
        });
    }

    // A connection of our own to the display: a tray that takes the selection announces
    // itself to the root window's structure listeners, and Qt's own connection must keep its
    // own choice of the root window's events.
    void watch_tray_selection() {
        int screen_number = 0;
        XcbConnection connection(xcb_connect(nullptr, &screen_number));
        if (xcb_connection_has_error(connection.get()) != 0) return;
        const xcb_setup_t* setup = xcb_get_setup(connection.get());
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) return;
        const xcb_window_t root = screens.data->root;
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen_number);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection.get(),
                                  xcb_intern_atom(connection.get(), 0, static_cast<uint16_t>(name.size()), name.data()),
                                  nullptr),
            &std::free);
        if (!atom) return;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection.get());
        tray_atom_ = atom->atom;
        connection_ = std::move(connection);
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by this object
        auto* readable = new QSocketNotifier(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, this, [this] { read_display(); });
        readable_ = readable;
    }

    void read_display() {
        // A display that went away would keep the socket readable for ever.
        if (xcb_connection_has_error(connection_.get()) != 0) {
            if (readable_) readable_->setEnabled(false);
            return;
        }
        bool announced = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7FU) != XCB_CLIENT_MESSAGE) continue;
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): xcb's own event layout
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // MANAGER: its second field is the selection just taken.
            if (message->format == 32 && message->data.data32[1] == tray_atom_) announced = true;
        }
        if (announced) emit changed();
    }

    [[nodiscard]] bool tray_selection_owned() {
        if (!connection_) return false;
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection_.get(), xcb_get_selection_owner(connection_.get(), tray_atom_),
                                          nullptr),
            &std::free);
        return owner && owner->owner != XCB_WINDOW_NONE;
    }

    static constexpr int host_patience_ms = 5000;
    static constexpr int watcher_patience_ms = 2000;
    static constexpr qint64 resend_ms = 1000;

    XcbConnection connection_;
    QPointer<QSocketNotifier> readable_;
    xcb_atom_t tray_atom_ = XCB_ATOM_NONE;
    QTimer host_patience_;
    bool host_patience_over_ = false;
    // What the watcher last answered; nothing is known of it before its first answer.
    bool answered_ = false;
    bool watcher_on_bus_ = false;
    bool host_registered_ = false;
    QElapsedTimer asked_;
    QTimer ask_again_;
};

}  // namespace

std::unique_ptr<TrayWatch> make_platform_tray_watch() { return std::make_unique<LinuxTrayWatch>(); }

}  // namespace quillory::shell

#include "tray_watch_linux.moc"
