/*
 * Finds the preferred languages by lending the core an environment lookup.
 */
#include <cstdlib>

#include "core/languages.hpp"
#include "platform/ui_languages.hpp"

namespace quillory::platform {

std::vector<std::string> preferred_ui_languages() {
    // An unset variable comes back as null.
    return posix_language_names([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace quillory::platform
