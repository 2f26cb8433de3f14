#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillory {

// Answers keep their keys in the order they were written; pages and tests rely on it.
using Json = nlohmann::ordered_json;

// Compact JSON text; bytes that are not UTF-8 become U+FFFD instead of throwing.
inline std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Copying, comparing and writing a value recurse once per level of nesting, so text from
// outside is read only up to this depth: far beyond any honest answer, far below the stack's end.
inline constexpr std::size_t max_json_depth = 256;

// The value of `text`, or a discarded value when it is no JSON or nests deeper than max_depth.
Json parse_json_bounded(std::string_view text, std::size_t max_depth = max_json_depth);

}  // namespace quillory
