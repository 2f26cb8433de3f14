#pragma once

#include "core/result.hpp"

namespace quillory::platform {

// Gives the process the application identifier before its first window, so the taskbar,
// the Start menu's shortcut and the notifications all count as one program. Nothing to do
// where the desktop entry's name does this.
Result<void> claim_app_identity();

}  // namespace quillory::platform
