#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/instance_name.hpp"
#include "core/utf8.hpp"
#include "quillory/identity.hpp"

namespace quillory {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;
struct LocalFreer {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

std::string failed(const char* what) { return std::string(what) + " failed with Windows error " + std::to_string(GetLastError()); }

// The TOKEN_USER of a process, whose SID names the account it runs as.
Result<std::vector<unsigned char>> token_user(HANDLE process) {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw_token)) {
        return fail(failed("OpenProcessToken"));
    }
    const Handle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
        return fail(failed("GetTokenInformation"));
    }
    return user;
}

PSID sid_of(std::vector<unsigned char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

Result<std::wstring> own_sid_text() {
    auto user = token_user(GetCurrentProcess());
    if (!user) return fail(user.error());
    wchar_t* raw_sid = nullptr;
    if (!ConvertSidToStringSidW(sid_of(*user), &raw_sid)) {
        return fail(failed("ConvertSidToStringSidW"));
    }
    const std::unique_ptr<wchar_t, LocalFreer> sid(raw_sid);
    return std::wstring(sid.get());
}

class HeldPipe final : public PipeNameHold {
public:
    HeldPipe(Handle server, Handle client) : server_(std::move(server)), client_(std::move(client)) {}

private:
    Handle server_;
    Handle client_;
};

}  // namespace

Result<std::wstring> instance_pipe_name() {
    const auto sid = own_sid_text();
    if (!sid) return fail(sid.error());
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        return fail(failed("ProcessIdToSessionId"));
    }
    const std::string identifier(identity::identifier);
    return std::wstring(identifier.begin(), identifier.end()) + L"-" + *sid + L"-" + std::to_wstring(session);
}

Result<void> pipe_peer_is_this_user(void* pipe) {
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) {
        return fail(failed("GetNamedPipeInfo"));
    }
    ULONG peer = 0;
    const bool known = (flags & PIPE_SERVER_END) != 0 ? GetNamedPipeClientProcessId(pipe, &peer)
                                                      : GetNamedPipeServerProcessId(pipe, &peer);
    if (!known) return fail(failed("GetNamedPipeServerProcessId"));
    const std::string foreign = "the process at the other end of the pipe (" + std::to_string(peer) +
                                ") does not run as this user";
    // Another account's process is closed to us: that alone says it is not ours.
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer));
    if (!process) return fail(foreign);
    auto theirs = token_user(process.get());
    if (!theirs) return fail(foreign);
    auto ours = token_user(GetCurrentProcess());
    if (!ours) return fail(ours.error());
    if (!EqualSid(sid_of(*theirs), sid_of(*ours))) return fail(foreign);
    return {};
}

Result<std::unique_ptr<PipeNameHold>> hold_pipe_name(const std::wstring& name) {
    const auto sid = own_sid_text();
    if (!sid) return fail(sid.error());
    // Protected, so nothing is inherited: this user alone may connect or add instances.
    const std::wstring sddl = L"D:P(A;;GA;;;" + *sid + L")";
    PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw_descriptor,
                                                              nullptr)) {
        return fail(failed("ConvertStringSecurityDescriptorToSecurityDescriptorW"));
    }
    const std::unique_ptr<void, LocalFreer> descriptor(raw_descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};

    const std::wstring path = L"\\\\.\\pipe\\" + name;
    const std::string taken = "the pipe " + path_to_utf8(std::filesystem::path(path)) + " is already held by another process";
    // Windows refuses a first instance of a name that exists; where that flag is not honoured
    // (wine), asking for the name first tells the same, save for a race the flag closes.
    if (WaitNamedPipeW(path.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND) return fail(taken);
    // The type and the count of instances are those every later instance of the name asks for.
    Handle server(CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0,
                                   0, &attributes));
    if (server.get() == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_PIPE_BUSY) return fail(taken);
        return fail(failed("CreateNamedPipeW"));
    }
    // The only instance, so this connects to it; had anyone else's instance been waiting, the
    // client would have reached that one and ours would still wait.
    Handle client(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (client.get() == INVALID_HANDLE_VALUE) {
        return fail(failed("CreateFileW"));
    }
    OVERLAPPED connecting{};
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    connecting.hEvent = event.get();
    if (ConnectNamedPipe(server.get(), &connecting) || GetLastError() != ERROR_PIPE_CONNECTED) {
        CancelIoEx(server.get(), &connecting);
        DWORD ignored = 0;
        GetOverlappedResult(server.get(), &connecting, &ignored, TRUE);
        return fail(taken);
    }
    return std::unique_ptr<PipeNameHold>(std::make_unique<HeldPipe>(std::move(server), std::move(client)));
}

}  // namespace quillory
