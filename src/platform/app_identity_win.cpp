/*
 * Widens the program's identifier and hands it to Windows as the process's AppUserModelID, through
 * a setter the caller passes in.
 */
#include "platform/app_identity_win.hpp"

#include <shobjidl.h>

#include <string>

#include "platform/app_identity.hpp"
#include "platform/windows_error.hpp"
#include "quillory/identity.hpp"

namespace quillory::platform {

Result<void> claim_app_identity_with(SetAppUserModelId set) {
    const std::string id(identity::identifier);  // ASCII by construction
    // Each char becomes one wide character, which is right only for ASCII; other text would need a
    // UTF-8 conversion.
    const std::wstring wide(id.begin(), id.end());
    if (const HRESULT done = set(wide.c_str()); FAILED(done)) {
        return fail("cannot set the application's user model id (error " + hex_code(done) + ")");
    }
    return {};
}

Result<void> claim_app_identity() { return claim_app_identity_with(SetCurrentProcessExplicitAppUserModelID); }

}  // namespace quillory::platform
