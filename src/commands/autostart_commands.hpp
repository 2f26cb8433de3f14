#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// "get_autostart" and "set_autostart": start at sign-in, as the system keeps it.
void add_autostart_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
