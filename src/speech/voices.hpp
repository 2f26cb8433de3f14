#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop.hpp"

namespace quillory::speech {

// A well-formed BCP 47 language tag ("fr", "fr-FR", "zh-Hant-TW", "sr-Latn", "es-419") in its
// usual case (language lower, script title, region upper); nothing when the text is not one.
// Private-use and grandfathered tags are not taken: no voice speaks them.
std::optional<std::string> language_tag(std::string_view text);

// The voice for a canonical tag: one whose language is the tag itself, else one of the same
// primary language ("fr-CA" may use "fr-FR"), that of the language's own region first ("fr"
// is "fr-FR" before "fr-BE"), the first by name among equals; null when none.
const Voice* match_voice(const std::vector<Voice>& voices, std::string_view tag);

// The texts a page reads when speaking cannot be done.
inline constexpr std::string_view unavailable = "Speech is not available on this system";
std::string no_voice_for(std::string_view language);

// Says `text` in `language` (the default voice when null): the reminders' way, where a failure
// is dropped, since the reminder shows either way.
void say_quietly(Desktop& desktop, const std::string& text, const std::optional<std::string>& language);

}  // namespace quillory::speech
