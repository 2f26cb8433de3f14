#include <windows.h>

#include "platform/ui_languages.hpp"

namespace quillory::platform {

std::vector<std::string> preferred_ui_languages() {
    ULONG count = 0;
    ULONG size = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
    std::wstring buffer(size, L'\0');
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) return {};
    // A list of names each ended by a NUL, the list by another. The names are BCP 47 tags,
    // ASCII only; one with anything else is no tag we could serve.
    std::vector<std::string> names;
    std::string name;
    bool ascii = true;
    for (const wchar_t unit : buffer) {
        if (unit != L'\0') {
            ascii = ascii && unit < 0x80;
            name.push_back(static_cast<char>(unit & 0x7F));
            continue;
        }
        if (name.empty()) break;
        if (ascii) names.push_back(name);
        name.clear();
        ascii = true;
    }
    return names;
}

}  // namespace quillory::platform
