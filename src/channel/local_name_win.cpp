/*
 * Answers the channel's two ownership questions on Windows by handing them to the core's pipe
 * functions: one checks a connected socket's peer, the other holds a name.
 */
#include "channel/local_name.hpp"

#include "core/instance_name.hpp"

namespace quillory::shell {

Result<void> server_is_this_user(const QLocalSocket& socket) {
    // A connected QLocalSocket's descriptor is its pipe's handle.
    return pipe_peer_is_this_user(reinterpret_cast<void*>(socket.socketDescriptor()));
}

Result<std::shared_ptr<void>> hold_server_name(const QString& name) {
    auto hold = hold_pipe_name(name.toStdWString());
    if (!hold) return fail(hold.error());
    return std::shared_ptr<void>(std::move(*hold));
}

}  // namespace quillory::shell
