/*
 * Clears away private deck copies whose process has ended, recognising the owner by the process id
 * in the name. Copies of this process and of running ones stay, and paths are gathered first so
 * that nothing is deleted while the folder is being listed.
 */
#include <charconv>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "decks/deck_platform.hpp"

namespace quillory::decks {

void remove_copies_of_dead_runs() {
    std::error_code error;
    const auto folder = private_copies_folder(error);
    if (error) return;
    const std::string start = "quillory-deck-";
    std::vector<std::filesystem::path> dead;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = path_to_utf8(entry->path().filename());
        if (name.rfind(start, 0) != 0) continue;
        std::uint64_t process = 0;
        const char* digits = name.data() + start.size();
        // `after` may be the end of the name, where the string's terminating null is read and
        // fails the '-' test. An id too large for 64 bits sets `problem`.
        const auto [after, problem] = std::from_chars(digits, name.data() + name.size(), process);
        // Only copies named for their process: any other file is not ours to judge.
        if (problem != std::errc() || after == digits || *after != '-') continue;
        if (name.rfind(private_copy_prefix(process), 0) != 0) continue;
        if (process != this_process_id() && !process_runs(process)) dead.push_back(entry->path());
    }
    for (const auto& path : dead) std::filesystem::remove_all(path, error);
}

}  // namespace quillory::decks
