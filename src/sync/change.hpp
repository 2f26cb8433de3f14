#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace quillory::sync {

// A hybrid logical clock reading. Ordered as a tuple: wall time first, then the counter that
// keeps readings within one millisecond (or after a clock set back) apart, then the computer,
// so that no two computers' stamps are ever equal and every computer orders them alike.
struct Stamp {
    std::int64_t wall_ms = 0;
    std::int64_t counter = 0;
    std::string computer;

    auto operator<=>(const Stamp&) const = default;
};

// One change as every computer reads it: what it is about (`kind`, `id`, the same identity on
// every computer, never a local row id) and the fields it sets, as an object of plain values.
// A change says nothing of the files it travels in; the store alone gives it meaning.
struct Change {
    Stamp stamp;
    std::string kind;
    std::string id;
    Json fields = Json::object();
};

using Changes = std::vector<Change>;

}  // namespace quillory::sync
