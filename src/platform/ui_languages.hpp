#pragma once

#include <string>
#include <vector>

namespace quillory::platform {

// The user's preferred interface languages as the system names them, most preferred first:
// Windows' preferred UI languages ("de-DE"), or a POSIX session's language list and locale
// ("de_DE.UTF-8"). Read anew at each call.
std::vector<std::string> preferred_ui_languages();

}  // namespace quillory::platform
