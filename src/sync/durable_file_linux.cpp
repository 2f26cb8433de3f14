/*
 * Writes a file through POSIX calls, in the order open, write until every byte is taken, fsync,
 * close; the first failure ends the run and its errno becomes the answer. A folder is flushed
 * through a read-only descriptor of its own.
 */
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "sync/durable_file.hpp"

namespace quillory::sync {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    // Closing is where some file systems (network ones) first report a failed write.
    int close() noexcept {
        const int fd = fd_;
        // Cleared before closing, so the destructor cannot close the same number again once
        // another open may have been given it.
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

// Callers return this directly: errno is copied before the Descriptor's destructor runs, whose
// close could overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) return last_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // May take fewer bytes than asked: if 4 of 10 go, the next turn asks for the remaining 6.
        const ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(file.get()) != 0) return last_error();
    if (file.close() != 0) return last_error();
    return {};
}

std::error_code flush_folder(const std::filesystem::path& folder) {
    const Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0) return last_error();
    // Some file systems (network and FUSE ones) take no fsync on a folder; the rename stands.
    if (::fsync(handle.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return last_error();
    return {};
}

}  // namespace quillory::sync
