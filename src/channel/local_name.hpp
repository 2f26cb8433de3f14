#pragma once

#include <memory>

#include <QLocalSocket>
#include <QString>

#include "core/result.hpp"

namespace quillory::shell {

// Whether the server a socket reached runs as this user. On Windows a pipe's name is open to
// every account, so the answer comes from the server's process; elsewhere the private folder
// has already told.
Result<void> server_is_this_user(const QLocalSocket& socket);

// Keeps a server's name ours while the result lives, before the server listens on it: on
// Windows nobody else can then add instances under the name; elsewhere the folder does.
// Fails with a clear text when someone holds the name already.
Result<std::shared_ptr<void>> hold_server_name(const QString& name);

}  // namespace quillory::shell
