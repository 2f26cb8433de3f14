#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillory::decks {

// The folder where the private copies of decks being read are made: the user's cache folder
// joined with the identifier and "deck-copies" ($XDG_CACHE_HOME, else ~/.cache, else
// $XDG_RUNTIME_DIR; on Windows the local application data folder), on a disk rather than a
// /tmp that may be memory. Each copy is a folder named "deck-" and a few random characters; a
// copy found there while no import runs (at start) was left by a crash and may be removed.
// Empty when the platform names no such folder.
std::filesystem::path private_copy_folder();

// Creates a new folder for one copy in private_copy_folder(), which only this user may enter;
// an empty path when it cannot.
std::filesystem::path make_private_copy(std::error_code& error);

// Compares two UTF-8 texts as the flashcard program's `unicase` collation does: by their
// Unicode case folding, then code point by code point. Invalid UTF-8 compares as U+FFFD.
int compare_case_folded(std::string_view a, std::string_view b);

}  // namespace quillory::decks
