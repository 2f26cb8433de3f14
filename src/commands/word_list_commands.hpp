#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// Word lists and topics as wholes: "import_words" (a task), "export_words", "rename_topic"
// and "delete_topic".
void add_word_list_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
