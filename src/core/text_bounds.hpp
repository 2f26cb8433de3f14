#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// One word, meaning or topic: far beyond any real one, and small enough that no one text can
// make a list, a page or a notification unwieldy.
inline constexpr std::size_t most_text_bytes = 65536;

// The refusal of `text` as the word, meaning or topic `what` names when it is over the bound:
// "The word is too long: at most 65,536 bytes". Nothing when it fits.
inline std::optional<std::string> too_long(std::string_view what, std::string_view text) {
    if (text.size() <= most_text_bytes) return std::nullopt;
    return "The " + std::string(what) + " is too long: at most 65,536 bytes";
}

}  // namespace quillory
