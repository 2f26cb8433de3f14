#pragma once

#include <string>
#include <string_view>

namespace quillory {

// Valid UTF-8 text in Unicode's composed normal form (NFC): "cafe\u0301" typed on one keyboard
// and "caf\u00e9" from a file are then the same bytes, so they store and compare as one word.
// Text already composed, nearly all of it, comes back as it was after one quick look.
std::string to_nfc(std::string_view text);

}  // namespace quillory
