#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace quillory::decks {

// The most a package's media map may take, packed or not: a list of tens of thousands of file
// names is a few megabytes.
inline constexpr std::size_t most_media_map_bytes = std::size_t{16} << 20U;

// How many of a package's files its media map names, the sounds and images the learner saw on
// the cards: an archive's other entries are no media. `map` is the "media" entry as stored (a
// JSON object of entry names to file names in the older packages; a Zstandard-packed list of
// files, the n-th stored as entry "n", in the current ones); `has_entry` says whether the
// archive holds an entry of that name. A map that cannot be read names nothing.
std::int64_t named_media(std::string_view map, const std::function<bool(std::string_view)>& has_entry);

}  // namespace quillory::decks
