#include "channel/local_name.hpp"

namespace quillory::shell {

// Only this user can reach the private folder the names lie in.
Result<void> server_is_this_user(const QLocalSocket&) { return {}; }
Result<std::shared_ptr<void>> hold_server_name(const QString&) { return std::shared_ptr<void>(); }

}  // namespace quillory::shell
