#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "decks/deck_platform.hpp"

namespace quillory::decks {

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
