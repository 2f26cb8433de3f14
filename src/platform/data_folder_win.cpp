#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "platform/data_folder.hpp"
#include "quillory/identity.hpp"

namespace quillory::platform {
namespace {

struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

}  // namespace

Result<std::filesystem::path> app_data_folder() {
    wchar_t* raw = nullptr;
    // The known folder, not %APPDATA%: the variable can be missing or redirected by the caller.
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &raw);
    const std::unique_ptr<wchar_t, CoTaskMemFreer> roaming(raw);
    if (FAILED(found) || !roaming) {
        return fail("the roaming application data folder is unknown (error 0x" +
                    std::to_string(static_cast<unsigned long>(found)) + ")");
    }
    // Wide all the way: the user's name in the path may be in any script.
    auto folder = std::filesystem::path(std::wstring(roaming.get())) / path_from_utf8(identity::identifier);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail("cannot create the data folder " + path_to_utf8(folder) + ": " + error.message());
    }
    return folder;
}

}  // namespace quillory::platform
