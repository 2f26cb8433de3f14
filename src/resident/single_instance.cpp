#include "resident/single_instance.hpp"

#include <QLocalSocket>
#include <QLockFile>

namespace quillory::shell {
namespace {

const QByteArray show_line = "show\n";
const QByteArray background_line = "background\n";

// Whether a running instance took the hello; refused when whoever answers is not this user.
Result<bool> hand_over(const QString& name, SingleInstance::Hello hello) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) {
        return false;
    }
    if (auto ours = server_is_this_user(socket); !ours) {
        socket.abort();
        return fail("another account's process answers at " + name.toStdString() + " (" + ours.error() +
                    "); Quillory cannot start until it ends");
    }
    socket.write(hello == SingleInstance::Hello::Background ? background_line : show_line);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

}  // namespace

Result<SingleInstance::Claim> SingleInstance::claim(const InstancePlace& place, Hello hello,
                                                    std::function<void()> on_hand_over, int patience_ms) {
    // Launches at the same moment take turns here, so exactly one of them listens. A lock
    // left by a launch that died is taken over (QLockFile checks its process).
    QLockFile turn(place.lock_path);
    if (!turn.tryLock(patience_ms)) {
        return fail("another launch has held " + place.lock_path.toStdString() + " for " +
                    std::to_string(patience_ms / 1000) + " s");
    }

    const auto handed = hand_over(place.server_name, hello);
    if (!handed) return fail(handed.error());
    if (*handed) {
        return Claim{Role::HandedOver, nullptr};
    }
    // Nobody answered: a socket file still there was left by a crash.
    QLocalServer::removeServer(place.server_name);
    auto name = hold_server_name(place.server_name);
    if (!name) return fail(name.error() + "; Quillory cannot start until it is free");
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(place.server_name)) {
        // Running on without it would make every later launch a second instance.
        return fail("cannot listen on " + place.server_name.toStdString() + ": " + server->errorString().toStdString());
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [raw = server.get(), on_hand_over = std::move(on_hand_over)] {
                         while (QLocalSocket* peer = raw->nextPendingConnection()) {
                             // Read once the launch has said all and gone: a launch started at
                             // sign-in (or a launch that says nothing) leaves the window as it is
                             // only when it says so.
                             QObject::connect(peer, &QLocalSocket::disconnected, peer, [peer, on_hand_over] {
                                 if (!peer->readAll().startsWith(background_line)) on_hand_over();
                                 peer->deleteLater();
                             });
                         }
                     });
    return Claim{Role::First, std::make_unique<SingleInstance>(std::move(*name), std::move(server))};
}

}  // namespace quillory::shell
