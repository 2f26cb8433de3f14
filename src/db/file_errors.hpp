#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "db/sqlite.hpp"

namespace quillory::db {

// Whether a file call failed because the disk had no room left.
bool no_room(const std::error_code& error);
// Whether a failure of SQLite's was its "database or disk is full", by the text it answered
// (what the connection reports is replaced by the next call, a statement's reset among them).
bool no_room(const Error& error);

// "the disk that holds <folder> is full"
std::string full_disk_text(const std::filesystem::path& folder);
// What a learner does about it, as a sentence ending "then <then>.".
std::string free_space_advice(const std::filesystem::path& folder, const char* then = "try again");

// A file call's failure in words: a full disk says which disk, anything else the system's text.
std::string file_error_text(const std::error_code& error, const std::filesystem::path& folder);

}  // namespace quillory::db
