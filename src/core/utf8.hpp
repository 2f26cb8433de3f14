#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillory {

bool is_valid_utf8(std::string_view text);

// Every invalid sequence becomes one U+FFFD, taking the longest prefix of a sequence that
// could still have been valid (Unicode's "maximal subpart" rule).
std::string to_utf8_lossy(std::string_view bytes);

// An error quotes at most this many characters of what it was sent, so a megabyte of text
// stays out of the answer, the page's log and the toast.
inline constexpr std::size_t most_echoed_chars = 200;

// The first `characters` characters of `text` (an invalid sequence counts as one and is kept
// whole), with "…" after them when there was more.
std::string clipped_text(std::string_view text, std::size_t characters);

// What an error quotes of `sent`: its first most_echoed_chars characters.
inline std::string echo_sent(std::string_view sent) { return clipped_text(sent, most_echoed_chars); }

// Valid UTF-8 text less its leading and trailing characters of Unicode's White_Space property.
std::string_view trim_white_space(std::string_view text);

// A path as UTF-8 and back. path::string() is the ANSI code page on Windows, which cannot hold
// every user's name; SQLite and our messages take UTF-8 on every platform.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace quillory
