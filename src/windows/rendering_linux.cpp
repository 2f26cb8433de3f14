#include "windows/rendering.hpp"

#include <QByteArray>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace quillory::shell {
namespace {

// Whether the X11 variable below is ours rather than the user's.
bool set_gl_integration = false;

}  // namespace

void prefer_software_rendering() {
    // A renderer the user named is kept, with the OpenGL it may need.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    // The web view's frames are drawn by Qt Quick's software renderer, chosen here rather than
    // in the environment, which every program the windows start would inherit...
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // ...so the X11 connection needs no OpenGL: without this it loads GLX and the driver anyway.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
        set_gl_integration = true;
    }
}

void settle_software_rendering() {
    if (!set_gl_integration) return;
    // The X11 connection reads its OpenGL integration the first time it is asked about OpenGL;
    // asked now, it has read the variable before it goes. Only X11 reads it: asked on Wayland,
    // the question itself would load EGL and the driver.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        static_cast<void>(QOpenGLContext::supportsThreadedOpenGL());
    }
    qunsetenv("QT_XCB_GL_INTEGRATION");
    set_gl_integration = false;
}

}  // namespace quillory::shell
