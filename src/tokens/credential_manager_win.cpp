// Tokens as generic credentials of the current user in the Windows Credential Manager.
#include <windows.h>
#include <wincred.h>

#include <string>

#include "quillory/identity.hpp"
#include "tokens/token_store.hpp"

namespace quillory::tokens {
namespace {

// The store takes at most 2560 bytes of blob: 1280 UTF-16 code units.
constexpr std::size_t max_code_units = 1280;
// Stored with each credential as its description; no lookup depends on it.
constexpr const wchar_t* comment = L"Quillory account token storage";

// Converts in two calls, the first only measuring. Empty text returns early because the API treats
// a length of zero as an error. The length is given explicitly, so no terminator is counted or
// written.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

// An empty blob is an empty string, not nothing, so read() can tell an empty secret from one that
// can't be read.
std::optional<std::string> narrow(const wchar_t* data, std::size_t units) {
    if (units == 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, data, static_cast<int>(units), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;  // unpaired surrogates are not text
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, data, static_cast<int>(units), text.data(), bytes, nullptr,
                        nullptr);
    return text;
}

// Named codes read as their Windows constant, others as a decimal number: 5 gives "Windows error
// code 5".
std::string windows_error_text(DWORD code) {
    switch (code) {
        case ERROR_NO_SUCH_LOGON_SESSION: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
        case ERROR_NOT_FOUND: return "Windows ERROR_NOT_FOUND";
        case ERROR_BAD_USERNAME: return "Windows ERROR_BAD_USERNAME";
        case ERROR_INVALID_FLAGS: return "Windows ERROR_INVALID_FLAGS";
        case ERROR_INVALID_PARAMETER: return "Windows ERROR_INVALID_PARAMETER";
        default: return "Windows error code " + std::to_string(code);
    }
}

// Only a missing logon session counts as having no access to the store; every other code is
// reported as the store failing.
Error storage_error(DWORD code) {
    if (code == ERROR_NO_SUCH_LOGON_SESSION) {
        return fail("Couldn't access platform secure storage: " + windows_error_text(code));
    }
    return fail("Platform secure storage failure: " + windows_error_text(code));
}

// Builds the key that write(), read() and remove() share, such as "access_token." followed by the
// identifier. A change here leaves credentials already stored under the old name out of reach.
std::wstring target_of(const std::string& entry) {
    return widen(entry + "." + std::string(identity::identifier));
}

class CredentialManagerBackend final : public CredentialBackend {
public:
    Result<void> write(const std::string& entry, const std::string& secret) override {
        std::wstring blob = widen(secret);
        // Counted in code units, not characters: 1280 ASCII letters make exactly 2560 bytes and
        // pass, 1281 are refused. A character outside the basic plane takes two units.
        if (blob.size() > max_code_units) {
            return fail("Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
        }
        // CREDENTIALW takes pointers to writable text, hence these local copies. They must outlive
        // the CredWriteW call, as the struct only points at them.
        std::wstring target = target_of(entry);
        std::wstring user = widen(entry);
        std::wstring alias;
        std::wstring note = comment;
        CREDENTIALW credential{};
        credential.Flags = 0;
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.Comment = note.data();
        // wchar_t is UTF-16 little-endian on Windows: the code units are the blob, no terminator.
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        // Keeps the credential across logon sessions and lets it roam with the user's profile.
        credential.Persist = CRED_PERSIST_ENTERPRISE;
        credential.AttributeCount = 0;
        credential.Attributes = nullptr;
        credential.TargetAlias = alias.data();
        credential.UserName = user.data();
        // With no flags set, a credential of the same target and type is replaced whole.
        const BOOL written = CredWriteW(&credential, 0);
        // Wiped whether or not the write succeeded. Unlike a plain memset, this can't be optimised
        // away as a dead store. It leaves the thread's last error alone, which is still to be read
        // below; a call that sets it must not be put in between.
        SecureZeroMemory(blob.data(), blob.size() * sizeof(wchar_t));
        if (!written) {
            return storage_error(GetLastError());
        }
        return {};
    }

    std::optional<std::string> read(const std::string& entry) override {
        const std::wstring target = target_of(entry);
        PCREDENTIALW credential = nullptr;
        // A missing entry and any other failure look the same to the caller. No buffer is handed
        // out on failure, so there is nothing to free on this path.
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
            return std::nullopt;
        }
        std::optional<std::string> text;
        // An odd number of bytes can't be UTF-16: 6 bytes are read as 3 units, while 5 leave
        // `text` as nothing.
        if (credential->CredentialBlobSize % sizeof(wchar_t) == 0) {
            text = narrow(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                          credential->CredentialBlobSize / sizeof(wchar_t));
        }
        // Freed only after narrow() has copied the text out, and also when the blob was refused.
        CredFree(credential);
        return text;
    }

    Result<void> remove(const std::string& entry) override {
        const std::wstring target = target_of(entry);
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
            // Read straight after the failed call, before another API call can replace it.
            const DWORD code = GetLastError();
            if (code != ERROR_NOT_FOUND) {
                return storage_error(code);
            }
        }
        return {};
    }
};

}  // namespace

// The Linux file defines the same function, so a build can link only one of the two.
std::shared_ptr<CredentialBackend> make_platform_backend() { return std::make_shared<CredentialManagerBackend>(); }

}  // namespace quillory::tokens
