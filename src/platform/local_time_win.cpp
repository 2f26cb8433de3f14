/*
 * Takes the time of day straight from the local clock, and converts a given moment through file
 * time and UTC to local time.
 */
#include <windows.h>

#include "platform/local_time.hpp"

namespace quillory::platform {
namespace {

// Seconds between 1601-01-01 (where file times count from) and 1970-01-01.
constexpr ULONGLONG unix_epoch_in_file_time_seconds = 11644473600ULL;

}  // namespace

std::chrono::seconds local_time_of_day() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return std::chrono::hours(local.wHour) + std::chrono::minutes(local.wMinute) + std::chrono::seconds(local.wSecond);
}

learning::LocalMoment local_moment(std::time_t when) {
    // File times count in 100-nanosecond ticks, ten million to a second, split below into two
    // 32-bit halves.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(when) + unix_epoch_in_file_time_seconds) * 10000000ULL;
    const FILETIME utc_file{static_cast<DWORD>(ticks & 0xFFFFFFFFULL), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // The null zone means the one currently set in Windows; a failed conversion gives an empty
    // moment.
    if (!FileTimeToSystemTime(&utc_file, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
    return {learning::days_from_civil(local.wYear, local.wMonth, local.wDay),
            local.wHour * 3600 + local.wMinute * 60 + local.wSecond};
}

}  // namespace quillory::platform
