/*
 * Makes the private folder with mkdtemp, under the system's temporary directory or, when that
 * cannot be found, under /tmp.
 */
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "decks/deck_platform.hpp"

namespace quillory::decks {

std::filesystem::path make_private_temp_folder(std::error_code& error) {
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "quillory-deck-XXXXXX").string();
    if (ignored) pattern = "/tmp/quillory-deck-XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = std::error_code(errno, std::system_category());
        return {};
    }
    return pattern;
}

}  // namespace quillory::decks
