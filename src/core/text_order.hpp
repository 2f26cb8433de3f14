#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillory {

// How one language orders and looks up words. Not shared between threads: each connection of
// the word store keeps its own, used under its lock.
class TextOrder {
public:
    virtual ~TextOrder() = default;

    // Below zero when `a` comes before `b` in the language's alphabetical order, zero when the
    // language tells them apart in no way, above zero otherwise.
    virtual int compare(std::string_view a, std::string_view b) = 0;
    // The text as a search compares it, written over `into`: case folded, and without the
    // accents the language's readers pass over when they look a word up (German "Äpfel" is
    // "apfel", while Swedish keeps "ä" a letter of its own; Japanese katakana and hiragana alike).
    // A text contains another exactly when its search form contains the other's.
    virtual void search_form(std::string_view text, std::string& into) = 0;
};

// The order of a language named by a BCP 47 tag ("de", "sv-SE", "zh-Hans"); a tag the platform
// does not know orders as Unicode's default does. Never null.
std::unique_ptr<TextOrder> make_text_order(std::string_view language);

}  // namespace quillory
