// A flashcard note's field, as a stranger's deck may hold it (valid UTF-8, as the collection
// reader hands fields on), made plain text and read as a cloze, with readings kept and left
// out. Checks what must hold for any input: no crash, valid UTF-8 out, nothing left to trim,
// never two empty lines in a row, no whole sound reference left in plain text, and leaving
// the readings out never adds to a text.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quillory::decks::Readings;
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    if (!quillory::is_valid_utf8(html)) return -1;
    const std::string text = quillory::decks::field_text(html);
    check(text);
    if (const auto sound = text.find("[sound:"); sound != std::string::npos && text.find(']', sound) != std::string::npos) {
        std::abort();
    }
    const std::string bare = quillory::decks::field_text(html, Readings::left_out);
    check(bare);
    if (bare.size() > text.size()) std::abort();
    for (const Readings readings : {Readings::after, Readings::left_out}) {
        const auto cloze = quillory::decks::cloze_text(html, readings);
        check(cloze.word);
        check(cloze.meaning);
        check(cloze.text);
    }
    return 0;
}
