/*
 * Maps the language names a system reports to the catalogue tags the program has, and settles
 * which one it speaks. A name is cut into lower-case subtags, and language, script and region
 * together decide the tag. posix_language_names builds a preference list from the environment,
 * first_supported_language takes the first entry that maps, and effective_language ranks the
 * user's choice above that result. Nothing is kept between calls.
 */
#include "core/languages.hpp"

#include <algorithm>
#include <cctype>

namespace quillory {
namespace {

std::string lower(std::string_view text) {
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char may hold.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

// True for empty text as well, so callers test the length or emptiness themselves.
bool all_letters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The parts of a tag or locale name that choose a catalogue.
struct Subtags {
    std::string language;
    std::string script;  // lower case
    std::string region;  // lower case
};

// "zh_Hans_CN" gives "zh", "hans" and "cn"; parts of any other shape are skipped. An empty name
// still runs the loop once and leaves every field empty.
Subtags split(std::string_view name) {
    Subtags parts;
    std::size_t from = 0;
    for (bool first = true; from <= name.size(); first = false) {
        std::size_t to = name.find_first_of("-_", from);
        if (to == std::string_view::npos) to = name.size();
        const std::string part = lower(name.substr(from, to - from));
        if (first) {
            parts.language = part;
        } else if (part.size() == 4 && all_letters(part) && parts.script.empty() && parts.region.empty()) {
            parts.script = part;
        } else if ((part.size() == 2 && all_letters(part)) || (part.size() == 3 && all_digits(part))) {
            // The first region wins: in "de-AT-u-co-phonebk" the later "co" has a region's shape
            // but must not replace "at".
            if (parts.region.empty()) parts.region = part;
        }
        from = to + 1;
    }
    return parts;
}

}  // namespace

// Compares exactly, case included: "pt-BR" is found, "pt-br" is not.
bool is_supported_language(std::string_view tag) {
    return std::find(supported_languages.begin(), supported_languages.end(), tag) != supported_languages.end();
}

std::optional<std::string> supported_language_of(std::string_view name) {
    // A POSIX locale's codeset and modifier say nothing of the language.
    name = name.substr(0, name.find_first_of(".@"));
    const std::string whole = lower(name);
    if (whole == "c" || whole == "posix") return std::string(source_language);
    const Subtags parts = split(name);
    if (parts.language.empty() || !all_letters(parts.language)) return std::nullopt;
    if (parts.language == "zh") {
        // Only a Simplified catalogue: Traditional Chinese stays unserved rather than misread.
        if (parts.script == "hans") return "zh-Hans";
        // A script outranks the region, so "zh-Hant-CN" is refused although its region alone would
        // pass.
        if (!parts.script.empty()) return std::nullopt;
        const bool simplified =
            parts.region.empty() || parts.region == "cn" || parts.region == "sg" || parts.region == "my";
        return simplified ? std::optional<std::string>("zh-Hans") : std::nullopt;
    }
    // Brazil's catalogue only: Portugal's Portuguese has none of its own yet, and a learner
    // there reads English until a translator makes it (or chooses Brazil's in Settings).
    if (parts.language == "pt") {
        return parts.region.empty() || parts.region == "br" ? std::optional<std::string>("pt-BR") : std::nullopt;
    }
    // Script and region are ignored here, so "de-AT" gives "de".
    if (is_supported_language(parts.language)) return parts.language;
    return std::nullopt;
}

std::optional<std::string> first_supported_language(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (auto found = supported_language_of(name)) return found;
    }
    return std::nullopt;
}

// The strings `env` returns must outlive its later calls: `locale` still views one of them while
// LANGUAGE is looked up.
std::vector<std::string> posix_language_names(const std::function<const char*(const char*)>& env) {
    const auto value = [&env](const char* name) -> std::string_view {
        const char* set = env(name);
        return set != nullptr ? std::string_view(set) : std::string_view();
    };
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = value(name);
        // A variable set to nothing counts as unset, and the next one is asked.
        if (!locale.empty()) break;
    }
    std::vector<std::string> names;
    const std::string base = lower(locale.substr(0, locale.find_first_of(".@")));
    if (base == "c" || base == "posix") {
        names.emplace_back(locale);
        return names;
    }
    const std::string_view list = value("LANGUAGE");
    std::size_t from = 0;
    while (from < list.size()) {
        std::size_t to = list.find(':', from);
        if (to == std::string_view::npos) to = list.size();
        // Empty entries are dropped: "de::fr" gives "de" and "fr".
        if (to > from) names.emplace_back(list.substr(from, to - from));
        from = to + 1;
    }
    if (!locale.empty()) names.emplace_back(locale);
    return names;
}

// A choice is returned as it stands, without a check against the supported tags.
std::string effective_language(const std::optional<std::string>& chosen, const std::optional<std::string>& system) {
    if (chosen) return *chosen;
    if (system) return *system;
    return std::string(source_language);
}

}  // namespace quillory
