#pragma once

#include <cstdio>
#include <string>

namespace quillory::platform {

// An HRESULT or system error code as Windows documents it: 0x and eight hex digits.
inline std::string hex_code(long code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code) & 0xFFFFFFFFUL);
    return text;
}

}  // namespace quillory::platform
