#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// Learning beyond the reminder: "get_known_words", "set_word_known", "get_preferences",
// "update_preferences" and "get_progress".
void add_learning_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
