#pragma once

#include <string>
#include <string_view>

namespace quillory {

bool is_valid_utf8(std::string_view text);

// Every invalid sequence becomes one U+FFFD, taking the longest prefix of a sequence that
// could still have been valid (Unicode's "maximal subpart" rule).
std::string to_utf8_lossy(std::string_view bytes);

// Valid UTF-8 text less its leading and trailing characters of Unicode's White_Space property.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillory
