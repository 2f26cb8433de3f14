#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace quillory::shell {

// The user's roaming application data folder joined with the application identifier.
Result<std::filesystem::path> app_data_folder();

}  // namespace quillory::shell
