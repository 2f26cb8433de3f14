#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillory {

// Answers keep their keys in the order they were written; pages and tests rely on it.
using Json = nlohmann::ordered_json;

// Compact JSON text; bytes that are not UTF-8 become U+FFFD instead of throwing.
inline std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quillory
