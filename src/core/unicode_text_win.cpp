#include "core/unicode_text.hpp"

#include <windows.h>

#include <vector>

namespace quillory {
namespace {

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string narrow(const wchar_t* text, int size) {
    if (size <= 0) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

// The system's own normalizer (normaliz.dll, part of Windows since Vista): its tables are the
// Unicode version Windows ships, as ICU's are on Linux.
std::string to_nfc(std::string_view text) {
    const std::wstring in = wide(text);
    if (in.empty()) return std::string(text);
    const int length = static_cast<int>(in.size());
    if (IsNormalizedString(NormalizationC, in.data(), length) != FALSE) return std::string(text);
    // The estimate can fall short; the call then says how much it needs.
    int capacity = NormalizeString(NormalizationC, in.data(), length, nullptr, 0);
    for (int tries = 0; tries < 8 && capacity > 0; ++tries) {
        std::vector<wchar_t> out(static_cast<std::size_t>(capacity));
        const int written = NormalizeString(NormalizationC, in.data(), length, out.data(), capacity);
        if (written > 0) return narrow(out.data(), written);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        capacity = -written;
    }
    return std::string(text);
}

}  // namespace quillory
