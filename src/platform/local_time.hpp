#pragma once

#include <chrono>

namespace quillory::platform {

// Seconds since the last local midnight, by the user's time zone and its summer time.
std::chrono::seconds local_time_of_day();

}  // namespace quillory::platform
