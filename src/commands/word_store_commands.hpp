#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// The eight commands on words, topics and reminder settings.
void add_word_store_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
