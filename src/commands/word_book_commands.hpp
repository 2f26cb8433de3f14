#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// The word book itself: whether it takes changes, its backups, and going back to one.
void add_word_book_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
