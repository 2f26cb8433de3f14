/*
 * Writes a file through Win32 calls: create or empty it, write in chunks, then flush its buffers,
 * stopping at the first failure. Flushing a folder succeeds without doing anything.
 */
#include <algorithm>
#include <memory>

#include <windows.h>

#include "sync/durable_file.hpp"

namespace quillory::sync {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

std::error_code last_error() {
    const DWORD code = GetLastError();
    // Both codes become the portable error that callers can test for; others keep their Windows
    // number.
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
        return std::make_error_code(std::errc::no_space_on_device);
    }
    return {static_cast<int>(code), std::system_category()};
}

}  // namespace

std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_error();
    // Taken over only after the check, since INVALID_HANDLE_VALUE is not null and would be passed
    // to CloseHandle.
    const std::unique_ptr<void, HandleCloser> file(raw);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile counts in 32 bits, so 2.5 GiB goes as 1, 1 and 0.5 GiB.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
        DWORD wrote = 0;
        if (WriteFile(raw, bytes.data() + done, chunk, &wrote, nullptr) == 0) return last_error();
        done += wrote;
    }
    if (FlushFileBuffers(raw) == 0) return last_error();
    return {};
}

std::error_code flush_folder(const std::filesystem::path&) { return {}; }

}  // namespace quillory::sync
