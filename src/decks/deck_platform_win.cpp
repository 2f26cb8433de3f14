#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "decks/deck_platform.hpp"
#include "quillory/identity.hpp"

namespace quillory::decks {
namespace {

struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

std::wstring wide_of(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

}  // namespace

std::filesystem::path private_copies_folder(std::error_code& error) {
    // The local (not roaming) application data folder: a copy never travels with the profile.
    // %LOCALAPPDATA% first, so that a caller may point it elsewhere.
    std::filesystem::path base;
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0') {
        base = std::filesystem::path(std::wstring(local));
    }
    if (base.empty() || !base.is_absolute()) {
        wchar_t* raw = nullptr;
        const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
        const std::unique_ptr<wchar_t, CoTaskMemFreer> known(raw);
        if (FAILED(found) || !known) {
            error = std::error_code(static_cast<int>(found), std::system_category());
            return {};
        }
        base = std::filesystem::path(std::wstring(known.get()));
    }
    return base / path_from_utf8(identity::identifier) / L"deck-copies";
}

std::string private_copy_prefix(std::uint64_t process) { return "quillory-deck-" + std::to_string(process) + "-"; }

std::uint64_t this_process_id() { return GetCurrentProcessId(); }

bool process_runs(std::uint64_t process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    CloseHandle(handle);
    return runs;
}

std::filesystem::path make_private_temp_folder(std::error_code& error) {
    // The user's own local application data, which other users cannot enter; a random name
    // that is not there yet.
    const std::filesystem::path folder = private_copies_folder(error);
    if (error) return {};
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    std::random_device random;
    const std::filesystem::path prefix(private_copy_prefix(this_process_id()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path candidate = folder / (prefix.wstring() + std::to_wstring(random()));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return {};
}

int compare_case_folded(std::string_view a, std::string_view b) {
    // Windows' own ordinal comparison that ignores case: the system's simple case mapping of
    // each UTF-16 unit, without ICU in the build.
    const std::wstring left = wide_of(a);
    const std::wstring right = wide_of(b);
    const int order = CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                           static_cast<int>(right.size()), TRUE);
    if (order == 0) return a.compare(b);
    return order - CSTR_EQUAL;
}

}  // namespace quillory::decks
