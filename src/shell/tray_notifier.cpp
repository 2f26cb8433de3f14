#include "shell/tray_notifier.hpp"

#include <QPointer>
#include <QSystemTrayIcon>

namespace quillory::shell {

Result<void> TrayNotifier::show(const std::string& title, const std::string& body) {
    const std::lock_guard lock(mutex_);
    if (tray_ == nullptr) {
        return {};
    }
    // Posted while the tray is known to live: use_tray(nullptr) waits for this lock, and a
    // tray deleted afterwards takes its pending calls with it.
    QMetaObject::invokeMethod(
        tray_,
        [tray = QPointer<QSystemTrayIcon>(tray_), title = QString::fromStdString(title),
         body = QString::fromStdString(body)] {
            if (tray) tray->showMessage(title, body, tray->icon());
        },
        Qt::QueuedConnection);
    return {};
}

void TrayNotifier::use_tray(QSystemTrayIcon* tray) {
    const std::lock_guard lock(mutex_);
    tray_ = tray;
}

}  // namespace quillory::shell
