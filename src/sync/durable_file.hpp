#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillory::sync {

// Writes `bytes` as the whole of the file at `path` (made anew or emptied first) and has the
// system put them on the disk before it answers, so that a rename that follows never shows a
// file whose bytes are still only in memory. A full disk answers std::errc::no_space_on_device.
std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Has the system put a folder's list of names on the disk (after a rename into it). Where the
// system keeps no such list apart (Windows), there is nothing to do.
std::error_code flush_folder(const std::filesystem::path& folder);

}  // namespace quillory::sync
