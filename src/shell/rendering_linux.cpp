#include "shell/rendering.hpp"

#include <QByteArray>
#include <QtGlobal>

namespace quillory::shell {

void prefer_software_rendering() {
    // The web view's frames are drawn by Qt Quick's software renderer...
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
    // ...so the X11 connection needs no OpenGL: without this it loads GLX and the driver anyway.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
}

}  // namespace quillory::shell
