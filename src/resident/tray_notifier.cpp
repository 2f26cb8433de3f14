#include "resident/tray_notifier.hpp"

#include <utility>

#include <QPointer>
#include <QSystemTrayIcon>

namespace quillory::shell {

Result<void> TrayNotifier::show(const std::string& title, const std::string& body) {
    return show_clickable(title, body, {});
}

Result<void> TrayNotifier::show_clickable(const std::string& title, const std::string& body,
                                          std::function<void()> on_click) {
    const std::lock_guard lock(mutex_);
    // Nobody sees it: a reminder is then neither counted nor lost, as it comes in the program's
    // own window instead.
    if (tray_ == nullptr) {
        return fail("no tray icon to show the notification from");
    }
    // The tray shows one message at a time and its click names none: a click is on the last.
    last_click_ = std::move(on_click);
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
    last_click_ = nullptr;
    if (tray != nullptr) {
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [this] {
            std::function<void()> on_click;
            {
                const std::lock_guard held(mutex_);
                on_click = std::exchange(last_click_, nullptr);
            }
            if (on_click) on_click();
        });
    }
}

}  // namespace quillory::shell
