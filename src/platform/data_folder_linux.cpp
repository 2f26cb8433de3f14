#include <cstdlib>

#include "platform/data_folder.hpp"

namespace quillory::platform {

Result<std::filesystem::path> data_home() {
    // A relative $XDG_DATA_HOME is invalid and is ignored, as the base directory rules say.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/') {
        return std::filesystem::path(data_home);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return fail("no folder for application data: neither XDG_DATA_HOME nor HOME is an absolute path");
}

}  // namespace quillory::platform
