#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillory::learning {

// A span of the day without reminders, in minutes after local midnight. The start counts as
// inside, the end as outside; a start later than the end runs across midnight.
struct QuietHours {
    int start = 0;
    int end = 0;
};

// "HH:MM" with two digits each, 00:00 to 23:59; nothing for anything else.
std::optional<int> parse_clock(std::string_view text);
std::string clock_text(int minutes);

// How long the span still runs at `now` (time since local midnight); nothing when `now` is
// outside it.
std::optional<std::chrono::seconds> quiet_time_left(const QuietHours& quiet, std::chrono::seconds now);

}  // namespace quillory::learning
