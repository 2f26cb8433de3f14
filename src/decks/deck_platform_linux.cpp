#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "decks/deck_platform.hpp"

namespace quillory::decks {

zip_source_t* zip_source_for(const std::filesystem::path& path, zip_error_t* error) {
    return zip_source_file_create(path.c_str(), 0, -1, error);
}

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
