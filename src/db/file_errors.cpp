/*
 * Tells a full disk from other failures, whether the file system or SQLite reports it, and builds
 * the texts that name the disk by its folder.
 */
#include "db/file_errors.hpp"

#include "core/utf8.hpp"

namespace quillory::db {

bool no_room(const std::error_code& error) { return error == std::errc::no_space_on_device; }

// Matches only the bare text SQLite has for this code; a message with anything added counts as
// another failure.
bool no_room(const Error& error) { return error.text == sqlite3_errstr(SQLITE_FULL); }

std::string full_disk_text(const std::filesystem::path& folder) {
    return "the disk that holds " + path_to_utf8(folder) + " is full";
}

std::string free_space_advice(const std::filesystem::path& folder, const char* then) {
    return "Free some space on the disk that holds " + path_to_utf8(folder) + ", then " + then + ".";
}

std::string file_error_text(const std::error_code& error, const std::filesystem::path& folder) {
    return no_room(error) ? full_disk_text(folder) : error.message();
}

}  // namespace quillory::db
