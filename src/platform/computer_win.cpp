/*
 * Reads the host name and the machine's id in two calls each, one for the size and one for the
 * text; a failure gives an empty string.
 */
#include <windows.h>

#include <filesystem>
#include <string>

#include "core/utf8.hpp"
#include "platform/computer.hpp"

namespace quillory::platform {
namespace {

std::string narrow(const std::wstring& wide) { return path_to_utf8(std::filesystem::path(wide)); }

}  // namespace

std::string host_name() {
    DWORD size = 0;
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) return {};
    // The first call's size counts the terminating zero, the second's does not: a name of 5
    // characters asks for 6, then is cut to 5.
    name.resize(size);
    return narrow(name);
}

std::string machine_id() {
    // Made when Windows was installed; a cloned system keeps it, its path of the book tells apart.
    DWORD bytes = 0;
    constexpr auto key = L"SOFTWARE\\Microsoft\\Cryptography";
    // The 64-bit view is named so that a 32-bit build reads the same value.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0) {
        return {};
    }
    std::wstring id(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, id.data(),
                     &bytes) != ERROR_SUCCESS) {
        return {};
    }
    // Drops the terminating zero that the byte count includes: 74 bytes make 37 characters, cut to
    // 36.
    id.resize(wcsnlen(id.c_str(), id.size()));
    return narrow(id);
}

}  // namespace quillory::platform
