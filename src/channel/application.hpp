#pragma once

#include <memory>

#include <QApplication>
#include <QIcon>

#include "quillory/identity.hpp"

namespace quillory::shell {

// The application object of either program, the resident one and the window process, under
// the one name, version and desktop entry that the desktop groups them by. Windows are hidden,
// not ended, when closed: only an explicit end stops either program.
inline std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
    QApplication::setApplicationName(QString::fromUtf8(identity::product_name.data()));
    QApplication::setApplicationVersion(QString::fromUtf8(identity::version.data()));
    // The desktop entry's file name: Qt takes a ".desktop" off its end for the window's Wayland
    // app_id, which so names the installed entry (the identifier, which itself ends in ".desktop").
    QApplication::setDesktopFileName(QString::fromUtf8(identity::identifier.data()) + QStringLiteral(".desktop"));
    auto application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.png")));
    return application;
}

}  // namespace quillory::shell
