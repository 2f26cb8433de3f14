// The window program: the windows of a running Quillory and their web engine, started by the
// resident program when a window is asked for and ended a while after the last one closes.
#include <cstdio>
#include <cstdlib>

#include <QDesktopServices>
#include <QLocalSocket>

#include "platform/app_identity.hpp"
#include "channel/application.hpp"
#include "windows/config.hpp"
#include "channel/frame_channel.hpp"
#include "channel/local_name.hpp"
#include "windows/rendering.hpp"
#include "windows/window_host.hpp"

namespace {

using namespace quillory;

int run(int argc, char** argv) {
    // The same identity as the resident program, so the taskbar groups its windows with it.
    if (auto identity = platform::claim_app_identity(); !identity) {
        std::fprintf(stderr, "quillory-window: cannot claim the application identity: %s\n", identity.error().c_str());
        return 1;
    }
    shell::register_pages_scheme();
    shell::prefer_software_rendering();
    const auto application = shell::make_application(argc, argv);
    shell::settle_software_rendering();

    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--channel"));
    const qsizetype grace_at = arguments.indexOf(QStringLiteral("--grace-ms"));
    bool grace_read = false;
    const int grace = grace_at >= 0 && grace_at + 1 < arguments.size() ? arguments[grace_at + 1].toInt(&grace_read) : 0;
    if (at < 0 || at + 1 >= arguments.size() || !grace_read || grace < 0) {
        std::fprintf(stderr, "quillory-window: started by Quillory only (--channel PATH --grace-ms N)\n");
        return 2;
    }
    QLocalSocket socket;
    socket.connectToServer(arguments[at + 1]);
    if (!socket.waitForConnected(10000)) {
        std::fprintf(stderr, "quillory-window: cannot reach Quillory: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    if (const auto ours = shell::server_is_this_user(socket); !ours) {
        std::fprintf(stderr, "quillory-window: %s answers as another user: %s\n", qPrintable(arguments[at + 1]),
                     ours.error().c_str());
        return 1;
    }
    shell::FrameChannel channel(&socket, nullptr, shell::FrameChannel::max_answer_bytes);
    shell::WindowHost host(channel, [](const QUrl& url) { return QDesktopServices::openUrl(url); }, grace);
    const int status = QApplication::exec();
    std::fflush(nullptr);
    // The web engine's own threads are not waited for: nothing of ours needs saving.
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
