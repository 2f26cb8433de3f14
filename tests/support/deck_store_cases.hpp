#pragma once

#include <string>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "support/deck_fixtures.hpp"

namespace quillory::test {

namespace fx = test::decks;

// `notes` notes in one deck "Big", each with `grades` reviews a day apart.
inline fx::Collection graded_notes(std::int64_t notes, int grades) {
    constexpr std::int64_t first_day = 20000;
    fx::Collection c;
    c.decks = {{1, "Big"}};
    c.types = {{2, "Basic", {"Front", "Back"}}};
    for (std::int64_t i = 0; i < notes; ++i) {
        c.notes.push_back({10 + i, 2, {"word " + std::to_string(i), "meaning " + std::to_string(i)}, {{100000 + i, 0, 1}}});
        for (int g = 0; g < grades; ++g) c.reviews.push_back({fx::moment_ms(first_day + g, i % 80000), 100000 + i, 3, g == 0 ? 0 : 1});
    }
    return c;
}

// The import of every deck with the default fields.
inline std::string deck_args(const std::filesystem::path& package) {
    return to_json_text(Json{{"path", path_to_utf8(package)}, {"dryRun", false}, {"decks", nullptr}, {"fields", nullptr}});
}

}  // namespace quillory::test
