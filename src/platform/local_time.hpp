#pragma once

#include <chrono>
#include <ctime>

#include "learning/memory_model.hpp"

namespace quillory::platform {

// Seconds since the last local midnight, by the user's time zone and its summer time.
std::chrono::seconds local_time_of_day();

// The moment `when` by the local calendar and clock, summer time included.
learning::LocalMoment local_moment(std::time_t when);
inline learning::LocalMoment local_moment_now() { return local_moment(std::time(nullptr)); }

}  // namespace quillory::platform
