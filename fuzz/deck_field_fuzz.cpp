// A flashcard note's field, as a stranger's deck may hold it (valid UTF-8, as the collection
// reader hands fields on), made plain text and read as a cloze, with readings kept and left
// out. Checks what must hold for any input: no crash, valid UTF-8 out, nothing left to trim,
// never two empty lines in a row, no whole sound reference left in plain text, and leaving
// the readings out never adds to a text (where no sound reference is about).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.hpp"
#include "decks/field_text.hpp"

namespace {

void check(const std::string& text) {
    if (!quillory::is_valid_utf8(text)) std::abort();
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\n' || text.back() == '\n')) {
        std::abort();
    }
    if (text.find("\n\n\n") != std::string::npos || text.find("  ") != std::string::npos) std::abort();
}

}  // namespace

// No whole reference: an opening closed by a "]" after it.
bool holds_a_sound(const std::string& text) {
    const auto sound = text.find("[sound:");
    return sound != std::string::npos && text.find(']', sound) != std::string::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quillory::decks::Readings;
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    if (!quillory::is_valid_utf8(html)) return -1;
    const std::string text = quillory::decks::field_text(html);
    check(text);
    if (holds_a_sound(text)) std::abort();
    const std::string bare = quillory::decks::field_text(html, Readings::left_out);
    check(bare);
    // Unless a sound reference may be about: a reading kept may complete or close one (its own
    // text, or halves around it that dropped control characters join), and everything from the
    // reference on goes with it.
    const bool sounds_about = html.find("sou") != std::string_view::npos ||
                              std::any_of(html.begin(), html.end(), [](char c) {
                                  return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r';
                              });
    if (bare.size() > text.size() && !sounds_about) std::abort();
    for (const Readings readings : {Readings::after, Readings::left_out}) {
        const auto cloze = quillory::decks::cloze_text(html, readings);
        check(cloze.word);
        check(cloze.meaning);
        check(cloze.text);
    }
    return 0;
}
