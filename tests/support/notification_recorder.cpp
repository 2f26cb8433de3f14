// A notification server for tests: owns org.freedesktop.Notifications on the session bus
// and prints every Notify call as one JSON line, with the id it answered. Its capabilities
// are its arguments. A line "click N" on its standard input acts as the user clicking
// notification N: the server's ActionInvoked with the "default" action, then
// NotificationClosed; "action N KEY" invokes any other action; "close N REASON" closes it as the
// user (2) or its time running out (1) would. A Notify that replaces a notification still on
// screen answers that notification's id, as servers do.
// Started with "--hold-capabilities", it answers GetCapabilities only when told ("answer
// capabilities"), printing "capabilities asked" as each call arrives, and "release" gives the
// notification service's name up while the process stays, as a server going away does. A
// CloseNotification prints "closed N" and closes it as servers do (NotificationClosed, reason 3).
// It stands in for the desktop portal's settings too: the appearance color-scheme starts at
// 0 (no preference) and "scheme N" changes it as the desktop would, with SettingChanged.
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

class Recorder : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    Recorder(QStringList capabilities, bool hold_capabilities)
        : capabilities_(std::move(capabilities)), hold_capabilities_(hold_capabilities) {}

    void answer_capabilities() {
        for (const QDBusMessage& asked : held_) QDBusConnection::sessionBus().send(asked.createReply(QVariant(capabilities_)));
        held_.clear();
    }

public slots:
    QStringList GetCapabilities() {
        if (hold_capabilities_) {
            setDelayedReply(true);
            held_.push_back(message());
            std::printf("capabilities asked\n");
            std::fflush(stdout);
            return {};
        }
        return capabilities_;
    }

    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
        vendor = QStringLiteral("quillory tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("notification-recorder");
    }

    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout) {
        QJsonObject hint_object;
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            hint_object.insert(it.key(), it.value().toString());
        }
        const bool replacing = replaces_id != 0 && live_.contains(replaces_id);
        const uint id = replacing ? replaces_id : ++last_id_;
        live_.insert(id);
        const QJsonObject call{{"id", static_cast<qint64>(id)},
                               {"app_name", app_name},
                               {"replaces_id", static_cast<qint64>(replaces_id)},
                               {"app_icon", app_icon},
                               {"summary", summary},
                               {"body", body},
                               {"actions", QJsonValue::fromVariant(actions)},
                               {"hints", hint_object},
                               {"expire_timeout", expire_timeout},
                               {"signature", message().signature()}};
        std::printf("%s\n", QJsonDocument(call).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return id;
    }

    void CloseNotification(uint id) {
        std::printf("closed %u\n", id);
        std::fflush(stdout);
        if (!live_.remove(id)) return;
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("NotificationClosed"));
        signal << id << 3U;  // closed by a call to CloseNotification
        QDBusConnection::sessionBus().send(signal);
    }

    void closed(uint id) { live_.remove(id); }

private:
    QStringList capabilities_;
    bool hold_capabilities_;
    QList<QDBusMessage> held_;
    uint last_id_ = 0;
    QSet<uint> live_;
};

const QString portal_path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portal_settings = QStringLiteral("org.freedesktop.portal.Settings");

class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;

public slots:
    // As the portal answers: the value in a variant of its own inside the reply's variant.
    QDBusVariant Read(const QString& name_space, const QString& key) {
        if (name_space != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// What the server says as the user acts on a notification.
void emit_signal(const QString& name, const QVariantList& arguments) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                             QStringLiteral("org.freedesktop.Notifications"), name);
    signal.setArguments(arguments);
    QDBusConnection::sessionBus().send(signal);
}

void act(const QString& line, Recorder& recorder, PortalSettings& portal) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 2 && words[0] == QStringLiteral("scheme")) {
        portal.scheme = words[1].toUInt();
        auto changed = QDBusMessage::createSignal(portal_path, portal_settings, QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(portal.scheme));
        QDBusConnection::sessionBus().send(changed);
        return;
    }
    if (line == QStringLiteral("answer capabilities")) {
        recorder.answer_capabilities();
        return;
    }
    if (line == QStringLiteral("release")) {
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        return;
    }
    if (words.size() == 2 && words[0] == QStringLiteral("click")) {
        const uint id = words[1].toUInt();
        emit_signal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
        emit_signal(QStringLiteral("NotificationClosed"), {id, 2U});  // dismissed by the user
        recorder.closed(id);
    } else if (words.size() == 3 && words[0] == QStringLiteral("action")) {
        emit_signal(QStringLiteral("ActionInvoked"), {words[1].toUInt(), words[2]});
    } else if (words.size() == 3 && words[0] == QStringLiteral("close")) {
        emit_signal(QStringLiteral("NotificationClosed"), {words[1].toUInt(), words[2].toUInt()});
        recorder.closed(words[1].toUInt());
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList capabilities = app.arguments().mid(1);
    const bool hold = capabilities.removeAll(QStringLiteral("--hold-capabilities")) > 0;
    Recorder recorder(capabilities, hold);
    PortalSettings portal;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<qsizetype>(got));
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            act(QString::fromUtf8(pending.left(end)), recorder, portal);
            pending.remove(0, end + 1);
        }
    });
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")) ||
        !bus.registerObject(portal_path, &portal, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "recorder: cannot own the notification service: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "notification_recorder.moc"
