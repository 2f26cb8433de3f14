#include <windows.h>

#include "platform/local_time.hpp"

namespace quillory::platform {

std::chrono::seconds local_time_of_day() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return std::chrono::hours(local.wHour) + std::chrono::minutes(local.wMinute) + std::chrono::seconds(local.wSecond);
}

}  // namespace quillory::platform
