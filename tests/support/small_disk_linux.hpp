#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace quillory::test {

// A tmpfs of a few megabytes mounted on a folder of the test's, for the disk that is full or
// read-only as a learner's may be. Mounting needs root (the test command runs as root); where
// it is refused, why() says so and the test skips.
class SmallDisk {
public:
    SmallDisk(std::filesystem::path where, std::size_t bytes) : where_(std::move(where)) {
        std::filesystem::create_directories(where_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = "cannot mount a small file system on " + where_.string() + " (" + std::strerror(errno) +
                   "): these cases need root with CAP_SYS_ADMIN";
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Detached, so files still open on it (a connection) let it go.
    ~SmallDisk() {
        if (why_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
    }

    // Empty when mounted.
    [[nodiscard]] const std::string& why() const { return why_; }

    // Takes every byte left, in a file of its own.
    void fill() const {
        const int fd = ::open((where_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return;
        std::array<char, 4096> block{};
        block.fill('x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // The last page may take less than a block.
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    void empty_filler() const { std::filesystem::remove(where_ / "filler"); }

    // Read-only from now on; nothing may have a file on it open for writing.
    [[nodiscard]] bool make_read_only() const {
        return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path where_;
    std::string why_;
};

}  // namespace quillory::test
