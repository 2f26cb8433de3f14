#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace quillory::platform {

// The user's application data folder joined with the application identifier, created when
// missing.
Result<std::filesystem::path> app_data_folder();

// The platform's folder for application data: on Windows the roaming application data
// folder, elsewhere $XDG_DATA_HOME (~/.local/share when it is unset or not absolute).
Result<std::filesystem::path> data_home();

}  // namespace quillory::platform
