#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// Flashcard decks: "import_deck" (a task) reads a package from its path, answering what it
// holds in a dry run or importing it, all or nothing; "cancel_deck_import" stops the import
// under way, which then takes back what it had added.
void add_deck_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
