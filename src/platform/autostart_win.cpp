#include <windows.h>

#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "platform/autostart.hpp"

namespace quillory::platform {
namespace {

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Windows keeps the Task Manager's and Settings' on/off for each Run entry.
constexpr const wchar_t* approved_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t* value_name = L"Quillory";

std::string system_message(LSTATUS status) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = text != nullptr ? text : L"";
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
    return wide.empty() ? "error " + std::to_string(status) : path_to_utf8(std::filesystem::path(wide));
}

}  // namespace

Result<bool> autostart_enabled() {
    DWORD size = 0;
    const LSTATUS found = RegGetValueW(HKEY_CURRENT_USER, run_key, value_name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                       nullptr, nullptr, &size);
    if (found == ERROR_FILE_NOT_FOUND) return false;
    if (found != ERROR_SUCCESS) return fail("cannot read the Run key: " + system_message(found));
    // Switched off in the Task Manager: the first byte of its record is odd.
    BYTE approval[12] = {};
    DWORD approval_size = sizeof approval;
    if (RegGetValueW(HKEY_CURRENT_USER, approved_key, value_name, RRF_RT_REG_BINARY, nullptr, approval,
                     &approval_size) == ERROR_SUCCESS &&
        approval_size > 0 && (approval[0] & 1U) != 0) {
        return false;
    }
    return true;
}

Result<void> set_autostart(bool enabled, const std::filesystem::path& program) {
    // An earlier "Disabled" from the Task Manager would keep a fresh entry off.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, approved_key, value_name);
    if (!enabled) {
        const LSTATUS removed = RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, value_name);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
            return fail("cannot remove the Run entry: " + system_message(removed));
        }
        return {};
    }
    const std::wstring background(background_argument.begin(), background_argument.end());
    const std::wstring command = L"\"" + program.wstring() + L"\" " + background;
    const LSTATUS written =
        RegSetKeyValueW(HKEY_CURRENT_USER, run_key, value_name, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (written != ERROR_SUCCESS) return fail("cannot write the Run entry: " + system_message(written));
    return {};
}

Result<std::filesystem::path> executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return fail("cannot find the program's own file (error " + std::to_string(GetLastError()) + ")");
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);  // a long path: ask again with room for it
    }
}

// Windows keeps a running program's file in place; the name is the file.
std::filesystem::path program_file(std::string link_target) { return link_target; }

}  // namespace quillory::platform
