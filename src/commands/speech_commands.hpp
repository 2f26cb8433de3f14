#pragma once

#include "core/dispatcher.hpp"

namespace quillory::commands {

// Spoken words: "get_voices", "get_known_voices", "get_topic_languages", "set_topic_language",
// "speak" and "stop_speaking".
void add_speech_commands(Dispatcher& dispatcher);

}  // namespace quillory::commands
