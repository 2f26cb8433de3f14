#include "shell/rendering.hpp"

#include <QByteArray>
#include <QtGlobal>

namespace quillory::shell {

void prefer_software_rendering() {
    // A renderer the user named is kept, with the OpenGL it may need.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    // The web view's frames are drawn by Qt Quick's software renderer...
    qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
    // ...so the X11 connection needs no OpenGL: without this it loads GLX and the driver anyway.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
    }
}

}  // namespace quillory::shell
