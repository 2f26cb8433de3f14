#include <windows.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instance_name.hpp"
#include "quillory/identity.hpp"

namespace quillory {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
struct LocalFreer {
    void operator()(wchar_t* text) const noexcept { LocalFree(text); }
};

std::string failed(const char* what) { return std::string(what) + " failed with Windows error " + std::to_string(GetLastError()); }

}  // namespace

Result<std::wstring> instance_pipe_name() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        return fail(failed("OpenProcessToken"));
    }
    const std::unique_ptr<void, HandleCloser> token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
        return fail(failed("GetTokenInformation"));
    }
    wchar_t* raw_sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, &raw_sid)) {
        return fail(failed("ConvertSidToStringSidW"));
    }
    const std::unique_ptr<wchar_t, LocalFreer> sid(raw_sid);
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        return fail(failed("ProcessIdToSessionId"));
    }
    const std::string identifier(identity::identifier);
    return std::wstring(identifier.begin(), identifier.end()) + L"-" + sid.get() + L"-" + std::to_wstring(session);
}

}  // namespace quillory
