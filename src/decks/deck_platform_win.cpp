#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "decks/deck_platform.hpp"

namespace quillory::decks {

zip_source_t* zip_source_for(const std::filesystem::path& path, zip_error_t* error) {
    return zip_source_win32w_create(path.c_str(), 0, -1, error);
}

std::filesystem::path make_private_temp_folder(std::error_code& error) {
    // The user's own temporary folder, which other users cannot enter; a random name that is
    // not there yet.
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path candidate = base / (L"quillory-deck-" + std::to_wstring(random()));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return {};
}

}  // namespace quillory::decks
