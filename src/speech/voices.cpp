/*
 * Checks and normalises language tags, picks the installed voice that suits one best, and speaks
 * through the desktop with it. language_tag() gives the canonical form that match_voice() and
 * say() expect; matching then works on lower-case copies, so the case of a voice's own tag doesn't
 * matter. say() ties the steps together: it fetches the voices, matches one and hands it to the
 * desktop, passing back the first failure.
 */
#include "speech/voices.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quillory::speech {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter_or_digit(char c) { return is_letter(c) || is_digit(c); }

// ASCII only, whatever the C locale says.
bool all_of(std::string_view part, bool (*is)(char)) { return std::all_of(part.begin(), part.end(), is); }

enum class Case { Lower, Title, Upper };

// Changes ASCII letters only and leaves other bytes as they are: "hANT" becomes "Hant" as Title,
// while the digits of "419" stay the same as Upper.
std::string cased(std::string_view part, Case wanted) {
    std::string out(part);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const bool up = wanted == Case::Upper || (wanted == Case::Title && i == 0);
        if (up && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
        if (!up && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string lower(std::string_view text) { return cased(text, Case::Lower); }

// Without a hyphen find() gives npos, and substr() then returns the whole tag: "fr-ca" and "fr"
// both give "fr".
std::string_view primary(std::string_view tag) { return tag.substr(0, tag.find('-')); }

// Where a language asked for alone is most likely spoken (the region CLDR's likely subtags
// give it): English is "en-US", Japanese "ja-JP", Swedish "sv-SE", not "en-EN" or "ja-JA".
// By tag, lower case; a script refines its language ("zh-hant" is Taiwan's).
constexpr std::pair<std::string_view, std::string_view> likely_regions[] = {
    {"af", "za"}, {"am", "et"}, {"ar", "eg"}, {"as", "in"}, {"az", "az"}, {"be", "by"}, {"bg", "bg"},
    {"bn", "bd"}, {"bs", "ba"}, {"ca", "es"}, {"cmn", "cn"}, {"cs", "cz"}, {"cy", "gb"}, {"da", "dk"},
    {"de", "de"}, {"el", "gr"}, {"en", "us"}, {"es", "es"}, {"et", "ee"}, {"eu", "es"}, {"fa", "ir"},
    {"fi", "fi"}, {"fil", "ph"}, {"fo", "fo"}, {"fr", "fr"}, {"ga", "ie"}, {"gd", "gb"}, {"gl", "es"},
    {"gu", "in"}, {"he", "il"}, {"hi", "in"}, {"hr", "hr"}, {"hu", "hu"}, {"hy", "am"}, {"id", "id"},
    {"is", "is"}, {"it", "it"}, {"ja", "jp"}, {"ka", "ge"}, {"kk", "kz"}, {"km", "kh"}, {"kn", "in"},
    {"ko", "kr"}, {"ku", "tr"}, {"ky", "kg"}, {"lb", "lu"}, {"lo", "la"}, {"lt", "lt"}, {"lv", "lv"},
    {"mi", "nz"}, {"mk", "mk"}, {"ml", "in"}, {"mn", "mn"}, {"mr", "in"}, {"ms", "my"}, {"mt", "mt"},
    {"my", "mm"}, {"nb", "no"}, {"ne", "np"}, {"nl", "nl"}, {"nn", "no"}, {"no", "no"}, {"or", "in"},
    {"pa", "in"}, {"pl", "pl"}, {"ps", "af"}, {"pt", "br"}, {"ro", "ro"}, {"ru", "ru"}, {"sd", "pk"},
    {"si", "lk"}, {"sk", "sk"}, {"sl", "si"}, {"sq", "al"}, {"sr", "rs"}, {"sv", "se"}, {"sw", "tz"},
    {"ta", "in"}, {"te", "in"}, {"tg", "tj"}, {"th", "th"}, {"tk", "tm"}, {"tr", "tr"}, {"tt", "ru"},
    {"uk", "ua"}, {"ur", "pk"}, {"uz", "uz"}, {"vi", "vn"}, {"yue", "hk"}, {"zh", "cn"}, {"zh-hant", "tw"},
    {"zu", "za"},
};

// The match is exact, so a tag with a script needs a row of its own: "zh-hant" finds "tw", while
// "sr-latn" finds nothing and home_of() has to retry with "sr".
std::optional<std::string_view> likely_region(std::string_view language) {
    const auto found = std::find_if(std::begin(likely_regions), std::end(likely_regions),
                                    [language](const auto& row) { return row.first == language; });
    if (found == std::end(likely_regions)) return std::nullopt;
    return found->second;
}

// The voice language a lower-case tag is most at home in: its likely region with the tag's
// primary language ("zh-hant" is at home in "zh-tw"); none for a language the table lacks.
std::optional<std::string> home_of(std::string_view tag) {
    const std::string_view language = primary(tag);
    const std::size_t after = tag.find('-');
    std::optional<std::string_view> region;
    // A second part of four characters is tried as a script, together with the language:
    // "zh-hant-hk" looks up "zh-hant". A four-character variant, as in "de-1996", gets here too
    // but has no row, so the plain language decides below.
    if (after != std::string_view::npos && tag.substr(after + 1, tag.find('-', after + 1) - after - 1).size() == 4) {
        region = likely_region(tag.substr(0, tag.find('-', after + 1)));
    }
    // Reached with a region for "zh-hant", but without one for "sr-latn", which gets "rs" from
    // "sr" and so is at home in "sr-rs".
    if (!region) region = likely_region(language);
    if (!region) return std::nullopt;
    return std::string(language) + "-" + std::string(*region);
}

}  // namespace

// language ["-" script] ["-" region] *("-" variant); extensions are not spoken by voices.
std::optional<std::string> language_tag(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::vector<std::string_view> parts;
    // Empty parts are kept, not skipped: "fr-" splits into "fr" and "", and "" passes none of the
    // checks below, so stray or doubled hyphens reject the text. There is at least one part, which
    // makes parts[0] valid.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('-', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::string_view language = parts[0];
    // The minimum of two letters also turns away tags that begin with "x-" or "i-".
    if (language.size() < 2 || language.size() > 8 || language.size() == 4 || !all_of(language, is_letter)) {
        return std::nullopt;
    }
    std::string out = lower(language);
    std::size_t at = 1;
    // `at` moves on only when a part fits, so script and region may each be absent but can't
    // change places. "zh-hant-tw" takes "Hant" and then "TW"; in "zh-tw-hant" the last part is
    // left for the variant loop, which refuses it.
    if (at < parts.size() && parts[at].size() == 4 && all_of(parts[at], is_letter)) {
        out += "-" + cased(parts[at++], Case::Title);
    }
    // Two letters or three digits, so "es-419" has a region.
    if (at < parts.size() && ((parts[at].size() == 2 && all_of(parts[at], is_letter)) ||
                              (parts[at].size() == 3 && all_of(parts[at], is_digit)))) {
        out += "-" + cased(parts[at++], Case::Upper);
    }
    // Whatever is left must be a variant, or the whole tag is refused. "de-1996" passes by its
    // leading digit and "sl-rozaj" by its length; in "en-u-ca-gregory" the single "u" fails, which
    // is how extensions are kept out.
    for (; at < parts.size(); ++at) {
        const std::string_view variant = parts[at];
        const bool long_form = variant.size() >= 5 && variant.size() <= 8 && all_of(variant, is_letter_or_digit);
        const bool digit_form = variant.size() == 4 && is_digit(variant[0]) &&
                                all_of(variant, is_letter_or_digit);
        if (!long_form && !digit_form) return std::nullopt;
        out += "-" + lower(variant);
    }
    return out;
}

// One pass keeps the best voice in each of three ranks, and the highest rank filled wins. For
// "fr-CA" with voices in "fr-BE" and "fr-FR", none is exact, home is "fr-fr", and the "fr-FR"
// voice is chosen. The result points into `voices`, so it is valid only while that vector lives
// unchanged.
const Voice* match_voice(const std::vector<Voice>& voices, std::string_view tag) {
    const std::string wanted = lower(tag);
    const std::optional<std::string> home = home_of(wanted);
    const Voice* exact = nullptr;
    const Voice* at_home = nullptr;
    const Voice* same_primary = nullptr;
    for (const Voice& voice : voices) {
        const std::string language = lower(voice.language);
        const auto take = [&voice](const Voice*& held) {
            // The strict comparison keeps the earlier voice when names are equal, and makes the
            // choice independent of the list's order otherwise.
            if (held == nullptr || voice.name < held->name) held = &voice;
        };
        if (language == wanted) {
            take(exact);
        } else if (primary(language) == primary(wanted)) {
            // An empty `home` equals no string, so for a language missing from the table these
            // voices all count as same_primary.
            take(language == home ? at_home : same_primary);
        }
    }
    return exact != nullptr ? exact : at_home != nullptr ? at_home : same_primary;
}

Result<void> say(Desktop& desktop, const std::string& text, const std::optional<std::string>& language) {
    // Asked first even for the default voice: a system without a speech service says so.
    auto voices = desktop.voices();
    if (!voices) return fail(voices.error());
    if (!language) return desktop.speak(text, nullptr);
    // Points into `voices`, which this function holds until speak() has returned.
    const Voice* voice = match_voice(*voices, *language);
    if (voice == nullptr) return fail("No voice speaks " + *language);
    return desktop.speak(text, voice);
}

}  // namespace quillory::speech

namespace quillory {

void write_json(JsonWriter& out, const Voice& voice) {
    // Only the two values go through string(); the raw fragments around them carry the braces,
    // names and comma, and must stay matched for the object to be valid JSON.
    out.raw(R"({"language":)");
    out.string(voice.language);
    out.raw(R"(,"name":)");
    out.string(voice.name);
    out.raw("}");
}

}  // namespace quillory
