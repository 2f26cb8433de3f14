#include "platform/app_identity.hpp"

namespace quillory::platform {

// The desktop entry's name, given to Qt before the application starts, is the identity here.
Result<void> claim_app_identity() { return {}; }

}  // namespace quillory::platform
