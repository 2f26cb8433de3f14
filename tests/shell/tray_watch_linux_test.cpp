// The tray watch against a status watcher on a private session bus: it asks without waiting, so
// a watcher served by the same event loop is heard, and a signal anyone repeats is asked about at
// most once a second.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <cstdio>

#include <gtest/gtest.h>

#include "resident/tray_watch.hpp"
#include "support/private_bus.hpp"

namespace quillory::shell {
namespace {

const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcher_path = QStringLiteral("/StatusNotifierWatcher");

// Answers whether a host is registered, as the test sets it, and counts the questions.
class FakeWatcher final : public QDBusVirtualObject {
public:
    [[nodiscard]] QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Get")) return false;
        ++asked;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(host))));
        return true;
    }

    int asked = 0;
    bool host = false;
};

bool pump_until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(20000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(TrayWatch, ASignalRepeatedByAnySenderIsAskedAboutAtMostOnceASecondWithoutWaiting) {
    const PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QDBusConnection served = QDBusConnection::connectToBus(bus.address(), QStringLiteral("watcher"));
    FakeWatcher watcher;
    ASSERT_TRUE(served.registerVirtualObject(watcher_path, &watcher));
    ASSERT_TRUE(served.registerService(watcher_service));

    const auto watch = make_platform_tray_watch();
    // As the shell does: each change is followed by the question whether the area is there.
    int changes = 0;
    bool present = false;
    QObject::connect(watch.get(), &TrayWatch::changed, [&] {
        ++changes;
        present = watch->present();
    });
    ASSERT_TRUE(pump_until([&] { return changes >= 1; })) << "the watcher's first answer";
    EXPECT_FALSE(present);
    EXPECT_EQ(watcher.asked, 1);

    watcher.host = true;
    QDBusConnection stranger = QDBusConnection::connectToBus(bus.address(), QStringLiteral("stranger"));
    constexpr int repeats = 20;
    for (int i = 0; i < repeats; ++i) {
        stranger.send(QDBusMessage::createSignal(watcher_path, watcher_service,
                                                 QStringLiteral("StatusNotifierHostRegistered")));
    }
    ASSERT_TRUE(pump_until([&] { return present; })) << "the host, heard through the watcher";
    std::printf("%d signals from a stranger: the watcher was asked %d times in all\n", repeats, watcher.asked);
    // The first question and one for the burst, or two when the burst came after the first second.
    EXPECT_LE(watcher.asked, 3);
}

}  // namespace
}  // namespace quillory::shell

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
