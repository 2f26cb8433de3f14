#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/text_bounds.hpp"

namespace quillory::decks {

// A raw field longer than this is never cleaned: no word or meaning could come of it within the
// text bound, and markup is seldom more than a few times its text.
inline constexpr std::size_t most_field_bytes = 4 * most_text_bytes;

// What becomes of a Japanese reading (`<ruby>漢字<rt>かんじ</rt></ruby>`, ` 東京[とうきょう]`):
// after its base text in full-width parentheses ("東京（とうきょう）"), or left out.
enum class Readings { after, left_out };

// A field of a flashcard note as plain text: tags gone, a <br> or the end of a block a line
// break, table cells parted by " · ", entities decoded, sound references and images dropped,
// readings as `readings` says, blanks collapsed and white space trimmed from every line and
// from the whole. Linear in the field's size. When `cancel` is set the cleaning stops early
// and its text is incomplete: the caller looks at `cancel` again.
std::string field_text(std::string_view html, Readings readings = Readings::after,
                       const std::atomic<bool>* cancel = nullptr);

// What a cloze note teaches on its lowest-numbered card: the answers of its lowest deletion
// (c1, or c2 when the note starts there) as the word, and the text around them, the deletion
// shown by its hint or as "[…]", as the meaning; `text` is the whole with every deletion's
// answer in place. A deletion nested in another is its answer within the outer one. A text
// without a deletion gives an empty word.
struct Cloze {
    std::string word;
    std::string meaning;
    std::string text;
};
Cloze cloze_text(std::string_view html, Readings readings = Readings::after,
                 const std::atomic<bool>* cancel = nullptr);

}  // namespace quillory::decks
