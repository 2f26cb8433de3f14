/*
 * Checks, repairs, clips and trims UTF-8 text and converts file paths to and from it. Validation,
 * repair and clipping all step through the bytes with sequence_at, whose sign tells good from bad
 * and whose size tells how far to move. Trimming decodes code points at both ends instead and
 * expects text that is already valid.
 */
#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace quillory {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of a well-formed sequence at `at`, or the length of the maximal invalid subpart
// there (at least 1) as a negative number.
long sequence_at(std::string_view text, std::size_t at) {
    // `at` must lie inside the text, as the lead byte is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        // 80 to C1 and F5 to FF can start no sequence, so one byte is skipped.
        return -1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) {
            // The text ends mid-sequence: a final E2 82 gives -2, so both bytes become one
            // replacement.
            return -static_cast<long>(k);
        }
        const unsigned char next = byte(at + k);
        // Only the second byte has a narrowed range; later ones are plain continuation bytes.
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            // The offending byte is left out of the count and read afresh: E2 41 gives -1, and the
            // 41 survives as "A".
            return -static_cast<long>(k);
        }
    }
    return static_cast<long>(length);
}

// Every code point with Unicode's White_Space property.
bool is_white_space(std::uint32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

// The code point at the start of valid UTF-8 text, and how many bytes it takes.
std::pair<std::uint32_t, std::size_t> first_code_point(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > text.size()) {
        return {0xFFFD, text.size()};
    }
    // The mask strips the length bits from the lead: E2 80 A8 starts as 2, then becomes 80 and
    // 2028 (hex) as six bits join at each step.
    std::uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6u) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    }
    return {code, length};
}

// Where the code point that ends at `end` begins.
std::size_t last_code_point_start(std::string_view text, std::size_t end) {
    // `end` must be above zero, or the subtraction wraps round.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) {
        --start;
    }
    return start;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Runs of ASCII, the usual case, eight bytes at a time.
        if (at + 8 <= text.size()) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, text.data() + at, sizeof eight);
            // A byte is ASCII when its top bit is clear, so one mask tests all eight in either
            // byte order.
            if ((eight & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const long length = sequence_at(text, at);
        if (length < 0) {
            return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a starting size: a bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const long length = sequence_at(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out.append(replacement);
            // The length is never zero, so each round moves forward and the loop ends.
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

std::string clipped_text(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t chars = 0; at < text.size() && chars < characters; ++chars) {
        const long length = sequence_at(text, at);
        // An invalid part counts as one character and is copied unrepaired.
        at += static_cast<std::size_t>(length < 0 ? -length : length);
    }
    std::string out(text.substr(0, at));
    // The ellipsis comes on top of the limit: "naïve" clipped to 3 keeps four bytes and gives
    // "naï…".
    if (at < text.size()) out += "\xE2\x80\xA6";  // …
    return out;
}

// The result is a view into the caller's text and lives no longer than it.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto [code, length] = first_code_point(text);
        if (!is_white_space(code)) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const std::size_t start = last_code_point_start(text, text.size());
        if (!is_white_space(first_code_point(text.substr(start)).first)) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // The char8_t string marks the bytes as UTF-8; from plain char, Windows would read them in its
    // active code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace quillory
