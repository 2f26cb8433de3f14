#pragma once

#include <string>
#include <string_view>

namespace quillory {

bool is_valid_utf8(std::string_view text);

// Every invalid sequence becomes one U+FFFD, taking the longest prefix of a sequence that
// could still have been valid (Unicode's "maximal subpart" rule).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace quillory
