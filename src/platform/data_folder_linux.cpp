#include <cstdlib>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "platform/data_folder.hpp"
#include "quillory/identity.hpp"

namespace quillory::platform {

Result<std::filesystem::path> app_data_folder() {
    std::filesystem::path base;
    // A relative $XDG_DATA_HOME is invalid and is ignored, as the base directory rules say.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/') {
        base = data_home;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return fail("no folder for application data: neither XDG_DATA_HOME nor HOME is an absolute path");
    }
    auto folder = base / std::string(identity::identifier);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail("cannot create the data folder " + path_to_utf8(folder) + ": " + error.message());
    }
    return folder;
}

}  // namespace quillory::platform
