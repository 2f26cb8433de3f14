#pragma once

#include <memory>

#include <QObject>

namespace quillory::shell {

// Whether the desktop has a notification area the tray icon can dock in, and when one
// arrives: a panel that starts after the program, or one restarted. Lives on the event-loop
// thread.
class TrayWatch : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] virtual bool present() = 0;

signals:
    // A notification area may be there now; present() says whether it is.
    void changed();
};

std::unique_ptr<TrayWatch> make_platform_tray_watch();

}  // namespace quillory::shell
