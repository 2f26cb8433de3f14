#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// Keeping the word book in step through a folder: "get_sync_state" and "set_sync_folder" (a
// task: it waits for the pass that follows the change). The folder is chosen in the window
// program ("choose_sync_folder").
void add_sync_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
