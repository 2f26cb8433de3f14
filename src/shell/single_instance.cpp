#include "shell/single_instance.hpp"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

#include "quillory/identity.hpp"

namespace quillory::shell {
namespace {

bool hand_over(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) {
        return false;
    }
    // The running instance only needs to wake; what we send is not read.
    socket.write("show\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

}  // namespace

QString SingleInstance::socket_name() {
    return QString::fromUtf8(identity::identifier.data(), static_cast<qsizetype>(identity::identifier.size())) +
           QStringLiteral("-") + QString::number(getuid());
}

std::pair<SingleInstance::Role, std::unique_ptr<SingleInstance>> SingleInstance::claim(
    std::function<void()> on_hand_over) {
    const QString name = socket_name();
    // Launches at the same moment take turns here, so exactly one of them listens.
    QLockFile turn(QDir::temp().filePath(name + QStringLiteral(".lock")));
    turn.lock();

    if (hand_over(name)) {
        return {Role::HandedOver, nullptr};
    }
    // Nobody answered: a socket file still there was left by a crash.
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Without the socket this instance still runs; later launches just won't find it.
        return {Role::First, std::make_unique<SingleInstance>(nullptr)};
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [raw = server.get(), on_hand_over = std::move(on_hand_over)] {
                         while (QLocalSocket* peer = raw->nextPendingConnection()) {
                             QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                             on_hand_over();
                         }
                     });
    return {Role::First, std::make_unique<SingleInstance>(std::move(server))};
}

}  // namespace quillory::shell
