/*
 * Turns a moment into the user's local day number and seconds since midnight, using the C library.
 */
#include <ctime>

#include "platform/local_time.hpp"

namespace quillory::platform {

std::chrono::seconds local_time_of_day() {
    return std::chrono::seconds(local_moment_now().seconds_of_day);
}

learning::LocalMoment local_moment(std::time_t when) {
    std::tm local{};
    // The reentrant form: the scheduler asks from its own thread.
    if (localtime_r(&when, &local) == nullptr) return {};
    // tm counts years from 1900 and months from 0. A time of 13:05:09 gives 47109 seconds.
    return {learning::days_from_civil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday)),
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
}

}  // namespace quillory::platform
