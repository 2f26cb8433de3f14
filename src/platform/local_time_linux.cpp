#include <ctime>

#include "platform/local_time.hpp"

namespace quillory::platform {

std::chrono::seconds local_time_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form: the scheduler asks from its own thread.
    if (localtime_r(&now, &local) == nullptr) return std::chrono::seconds(0);
    return std::chrono::hours(local.tm_hour) + std::chrono::minutes(local.tm_min) + std::chrono::seconds(local.tm_sec);
}

}  // namespace quillory::platform
