#pragma once

#include <cstddef>

#include "core/dispatcher.hpp"

namespace quillory::commands {

// The largest list "import_words" reads.
inline constexpr std::size_t max_list_bytes = 64U * 1024U * 1024U;
inline constexpr std::size_t max_list_lines = 1'000'000;
// Its arguments as the page sends them: each quote, backslash, tab and line break of a list
// is written as two bytes (other control characters, six, have no place in a list), and the
// other arguments have the ordinary room.
inline constexpr std::size_t max_import_args_bytes = 2 * max_list_bytes + max_args_bytes;

// Word lists and topics as wholes: "import_words" (a task), "export_words", "rename_topic"
// and "delete_topic".
void add_word_list_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
