#pragma once

#include <windows.h>

#include "core/result.hpp"

namespace quillory::platform {

// claim_app_identity with the shell's setter passed in, so a test can see the call (wine
// accepts the identity but cannot read it back).
using SetAppUserModelId = HRESULT(WINAPI*)(PCWSTR);
Result<void> claim_app_identity_with(SetAppUserModelId set);

}  // namespace quillory::platform
