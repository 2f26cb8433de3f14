/*
 * Runs a dbus-daemon as a child process for the object's lifetime: the constructor blocks until
 * the daemon prints its address, which clients then connect to.
 */
#pragma once

#include <stdexcept>

#include <QProcess>
#include <QString>

namespace quillory::shell {

// A D-Bus daemon of the test's own, with service auto-start off.
class PrivateBus {
public:
    PrivateBus() {
        // Without forking, the daemon stays the process QProcess started, so the destructor's kill
        // reaches it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=" QUILLORY_TEST_SUPPORT_DIR "/session-bus.conf")});
        // Also false when the program cannot be launched, not only after ten seconds of silence.
        if (!daemon_.waitForReadyRead(10000)) {
            throw std::runtime_error("dbus-daemon did not start");
        }
        // readLine keeps the newline, which is not part of the address.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }

    [[nodiscard]] const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

}  // namespace quillory::shell
