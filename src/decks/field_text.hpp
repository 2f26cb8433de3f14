#pragma once

#include <string>
#include <string_view>

namespace quillory::decks {

// A field of a flashcard note as plain text: tags gone, a <br> or the end of a block a line
// break, entities decoded, sound references and images dropped, blanks collapsed and white
// space trimmed from every line and from the whole.
std::string field_text(std::string_view html);

// What a cloze note teaches on its first card: the answers of its first deletion as the word,
// and the text around them, the deletion shown by its hint or as "[…]", as the meaning. A text
// without a first deletion gives an empty word.
struct Cloze {
    std::string word;
    std::string meaning;
};
Cloze cloze_text(std::string_view html);

}  // namespace quillory::decks
