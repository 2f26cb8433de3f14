/*
 * Converts clock times between text and minutes after midnight, and tells how much of a quiet span
 * is left.
 */
#include "learning/quiet_hours.hpp"

namespace quillory::learning {
namespace {

constexpr std::chrono::seconds day = std::chrono::hours(24);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> parse_clock(std::string_view text) {
    // The size is checked first, so the indexes after it are in range.
    if (text.size() != 5 || text[2] != ':' || !is_digit(text[0]) || !is_digit(text[1]) || !is_digit(text[3]) ||
        !is_digit(text[4])) {
        return std::nullopt;
    }
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

std::string clock_text(int minutes) {
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    return std::string{static_cast<char>('0' + hours / 10), static_cast<char>('0' + hours % 10), ':',
                       static_cast<char>('0' + rest / 10), static_cast<char>('0' + rest % 10)};
}

std::optional<std::chrono::seconds> quiet_time_left(const QuietHours& quiet, std::chrono::seconds now) {
    // The remainder keeps the sign, so a day is added: -1 hour becomes 23:00.
    now = ((now % day) + day) % day;
    const std::chrono::seconds start = std::chrono::minutes(quiet.start);
    const std::chrono::seconds end = std::chrono::minutes(quiet.end);
    const bool inside = start < end ? (now >= start && now < end) : (now >= start || now < end);
    // Equal start and end pass the test above at any time, yet mean no quiet hours.
    if (!inside || start == end) return std::nullopt;
    // From 22:00 to 07:00, at 23:00, end - now is -16 hours, which wraps to 8.
    return ((end - now) % day + day) % day;
}

}  // namespace quillory::learning
