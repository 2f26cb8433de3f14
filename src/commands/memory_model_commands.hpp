#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// The memory model fitted to the learner: "optimize_memory_model" (a task, telling its progress
// as "memory-model-progress"), "cancel_memory_model", "get_memory_model" and "set_memory_model".
void add_memory_model_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
