#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/data_folder.hpp"
#include "platform/windows_error.hpp"

namespace quillory::platform {
namespace {

struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

}  // namespace

Result<std::filesystem::path> data_home() {
    wchar_t* raw = nullptr;
    // The known folder, not %APPDATA%: the variable can be missing or redirected by the caller.
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &raw);
    const std::unique_ptr<wchar_t, CoTaskMemFreer> roaming(raw);
    if (FAILED(found) || !roaming) {
        return fail("the roaming application data folder is unknown (error " + hex_code(found) + ")");
    }
    // Wide all the way: the user's name in the path may be in any script.
    return std::filesystem::path(std::wstring(roaming.get()));
}

}  // namespace quillory::platform
