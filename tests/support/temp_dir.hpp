#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace quillory::test {

// Where test folders go: $QUILLORY_TEST_FOLDER when set (the Windows runs put them in the
// data folder of a user whose name is not ASCII), else the system's temp folder.
inline std::filesystem::path test_folder_root() {
#ifdef _WIN32
    const wchar_t* chosen = _wgetenv(L"QUILLORY_TEST_FOLDER");
#else
    const char* chosen = std::getenv("QUILLORY_TEST_FOLDER");
#endif
    if (chosen == nullptr || chosen[0] == 0) return std::filesystem::temp_directory_path();
    std::filesystem::create_directories(chosen);
    return chosen;
}

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = test_folder_root() / ("quillory-test-" + std::to_string(random()));
            // Made here or taken: create_directory says which, so no two tests share one.
            if (std::filesystem::create_directory(candidate)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace);
                path_ = std::move(candidate);
                return;
            }
        }
        throw std::runtime_error("no fresh temp folder");
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quillory::test
