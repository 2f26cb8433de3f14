#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"

namespace quillory::speech {

// A well-formed BCP 47 language tag ("fr", "fr-FR", "zh-Hant-TW", "sr-Latn", "es-419") in its
// usual case (language lower, script title, region upper); nothing when the text is not one.
// Private-use and grandfathered tags are not taken: no voice speaks them.
std::optional<std::string> language_tag(std::string_view text);

// The voice for a canonical tag: one whose language is the tag itself, else one of the same
// primary language ("fr-CA" may use "fr-FR"), that of the region where the language is most
// likely spoken first ("en" is "en-US" before "en-GB", "fr" is "fr-FR" before "fr-BE"), the
// first by name among equals; null when none.
const Voice* match_voice(const std::vector<Voice>& voices, std::string_view tag);

// Says `text` in the voice matched to a canonical `language` (the default voice when null);
// fails with "No voice speaks <language>", or the desktop's text when it cannot speak at all.
// Waits for the voices as the desktop does: call it from `Work::Speech` tasks.
Result<void> say(Desktop& desktop, const std::string& text, const std::optional<std::string>& language);

}  // namespace quillory::speech

namespace quillory {

// A voice as the pages receive it: {"language", "name"}.
void write_json(JsonWriter& out, const Voice& voice);

}  // namespace quillory
