#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// The languages the program speaks, by the tag its catalogues are named with. English is the
// source of every text: it needs no catalogue and is what every other falls back to.
inline constexpr std::string_view source_language = "en";
inline constexpr std::array<std::string_view, 15> supported_languages = {
    "en", "es", "pt-BR", "fr", "de", "it", "ru", "uk", "pl", "tr", "vi", "zh-Hans", "ja", "ko", "ar"};

bool is_supported_language(std::string_view tag);

// The supported language a system's name for a language stands for: a BCP 47 tag ("de-AT",
// "zh-Hans-CN") or a POSIX locale ("pt_PT.UTF-8@euro"), any case. A region falls back to its
// language (any Portuguese to Brazil's); Chinese only when written in Simplified characters,
// by script or by region; "C" and "POSIX" are English. Nothing for a language we do not speak.
std::optional<std::string> supported_language_of(std::string_view name);
// The first of the names, most preferred first, that stands for a supported language.
std::optional<std::string> first_supported_language(const std::vector<std::string>& names);

// The names a POSIX session gives its interface language, most preferred first, read through
// `env`: the `LANGUAGE` list, then the locale of messages (`LC_ALL`, `LC_MESSAGES`, `LANG`, the
// first one set). As in gettext, a locale of messages set to "C" or "POSIX" drops the list.
std::vector<std::string> posix_language_names(const std::function<const char*(const char*)>& env);

// Where the system's preferred interface languages come from, as managed state: asked at each
// use, as the user may change them while the program runs.
struct SystemLanguages {
    std::function<std::vector<std::string>()> preferred;
};

// The language the program speaks: the user's choice, else the system's, else English.
std::string effective_language(const std::optional<std::string>& chosen, const std::optional<std::string>& system);

}  // namespace quillory
