#pragma once

#include <filesystem>

namespace quillory::decks {

// Creates a new folder that only this user may enter, in the system's folder for temporary
// files; an empty path when it cannot.
std::filesystem::path make_private_temp_folder(std::error_code& error);

}  // namespace quillory::decks
