#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantList>

#include "windows/color_scheme.hpp"

namespace quillory::shell {
namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portal_path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString color_scheme_key = QStringLiteral("color-scheme");

// 1 prefers dark, 2 prefers light, 0 (or anything else) says nothing. Read() wraps the value
// in a variant of its own, and older portals once more.
std::optional<bool> scheme_from(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
    bool read = false;
    const uint scheme = value.toUInt(&read);
    if (!read || (scheme != 1 && scheme != 2)) return std::nullopt;
    return scheme == 1;
}

class PortalColorScheme final : public ColorScheme {
    Q_OBJECT
public:
    explicit PortalColorScheme(QDBusConnection bus) : bus_(std::move(bus)) {
        // Taken as a whole message: Qt 6.4 refuses to connect a (QString, QString, QDBusVariant)
        // slot to this signal, without saying why.
        bus_.connect(portal, portal_path, settings, QStringLiteral("SettingChanged"), this,
                     SLOT(setting_changed(QDBusMessage)));
        auto read = QDBusMessage::createMethodCall(portal, portal_path, settings, QStringLiteral("Read"));
        read << appearance << color_scheme_key;
        // Asked without waiting: a desktop without a portal must not hold up the start.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read, 2000), this);  // NOLINT: owned by this
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<QDBusVariant> reply = *done;
            if (reply.isValid()) take(scheme_from(QVariant::fromValue(reply.value())));
            done->deleteLater();
        });
    }

    [[nodiscard]] std::optional<bool> dark() const override { return dark_; }

private slots:
    void setting_changed(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (arguments.size() == 3 && arguments[0].toString() == appearance && arguments[1].toString() == color_scheme_key) {
            take(scheme_from(arguments[2]));
        }
    }

private:
    void take(std::optional<bool> dark) {
        if (dark == dark_) return;
        dark_ = dark;
        emit changed();
    }

    QDBusConnection bus_;
    std::optional<bool> dark_;
};

}  // namespace

std::unique_ptr<ColorScheme> make_platform_color_scheme() {
    return std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus());
}

}  // namespace quillory::shell

#include "color_scheme_linux.moc"
