#pragma once

#include <filesystem>

#include <zip.h>

namespace quillory::decks {

// A libzip source reading the file at `path`, whatever characters its name holds.
zip_source_t* zip_source_for(const std::filesystem::path& path, zip_error_t* error);

// Creates a new folder that only this user may enter, in the system's folder for temporary
// files; an empty path when it cannot.
std::filesystem::path make_private_temp_folder(std::error_code& error);

}  // namespace quillory::decks
