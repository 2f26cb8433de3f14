#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quillory::decks {

// The folder the private copies of decks being read are made in: the user's cache folder joined
// with the identifier and "deck-copies" ($XDG_CACHE_HOME, else ~/.cache, else $XDG_RUNTIME_DIR;
// on Windows the local application data folder), on a disk rather than in a /tmp that may be
// memory. Each copy is a folder whose name starts with private_copy_prefix() of the process that
// made it, so that the next start knows a dead run's copy from a live one's.
std::filesystem::path private_copies_folder(std::error_code& error);
std::string private_copy_prefix(std::uint64_t process);
std::uint64_t this_process_id();
// Whether a process of that id runs (a later one may have its id: its copy then waits for the
// start after it).
bool process_runs(std::uint64_t process);

// At start: removes the private copies a run that ended without removing them (a crash, a
// kill) left, up to a whole inflated collection each.
void remove_copies_of_dead_runs();

// Creates a new folder for one copy in private_copies_folder(), which only this user may enter;
// an empty path when it cannot.
std::filesystem::path make_private_temp_folder(std::error_code& error);

// Compares two UTF-8 texts as the flashcard program's `unicase` collation does: by their
// Unicode case folding, then code point by code point. Invalid UTF-8 compares as U+FFFD.
int compare_case_folded(std::string_view a, std::string_view b);

}  // namespace quillory::decks
