// The running instance's pipe name on Windows, run under wine.
#include <windows.h>
#include <sddl.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/instance_name.hpp"

namespace quillory::test {
namespace {

TEST(InstancePipeName, NamesTheUserAndTheLogOnSession) {
    const auto name = instance_pipe_name();
    ASSERT_TRUE(name) << name.error();
    const auto again = instance_pipe_name();
    ASSERT_TRUE(again);
    EXPECT_EQ(*name, *again);

    // "com.quillory.desktop-" + the user's SID + "-" + the session id.
    const std::wstring prefix = L"com.quillory.desktop-";
    ASSERT_EQ(name->compare(0, prefix.size(), prefix), 0) << std::string(name->begin(), name->end());
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    const std::wstring suffix = L"-" + std::to_wstring(session);
    ASSERT_GT(name->size(), prefix.size() + suffix.size());
    EXPECT_EQ(name->substr(name->size() - suffix.size()), suffix);
    // The part between is a user's SID that this machine can read back.
    const std::wstring sid = name->substr(prefix.size(), name->size() - prefix.size() - suffix.size());
    EXPECT_EQ(sid.compare(0, 6, L"S-1-5-"), 0);
    PSID parsed = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(sid.c_str(), &parsed)) << std::string(sid.begin(), sid.end());
    EXPECT_TRUE(IsValidSid(parsed));
    LocalFree(parsed);
    // A pipe name may hold any character but the backslash, up to 256 in all with "\\.\pipe\".
    EXPECT_EQ(name->find(L'\\'), std::wstring::npos);
    EXPECT_LT(name->size() + 9, 256U);
}

// A pipe of a name no other test uses, opened as a server the way the running instance's
// server adds its instances: no first-instance flag, default security.
HANDLE listening_instance(const std::wstring& path) {
    return CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
}

std::wstring test_pipe(const wchar_t* what) {
    return L"quillory-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + what;
}

TEST(InstancePipeName, HeldNameTakesNoClientAndNoSecondHolder) {
    const std::wstring name = test_pipe(L"held");
    const std::wstring path = L"\\\\.\\pipe\\" + name;
    auto hold = hold_pipe_name(name);
    ASSERT_TRUE(hold) << hold.error();

    // Whoever comes second, even this user, is told the name is taken.
    const auto second = hold_pipe_name(name);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("is already held by another process"), std::string::npos) << second.error();

    // This user's server adds an instance, and a client reaches it rather than the hold.
    const HANDLE server = listening_instance(path);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    const HANDLE client =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
    // An unbuffered pipe: the write waits for the read.
    std::thread writer([client] {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(client, "show\n", 5, &written, nullptr));
    });
    DWORD count = 0;
    char said[8] = {};
    EXPECT_TRUE(ReadFile(server, said, sizeof said, &count, nullptr));
    writer.join();
    EXPECT_EQ(std::string(said, count), "show\n");

    // Both ends see a process of this user at the other end.
    const auto from_client = pipe_peer_is_this_user(client);
    EXPECT_TRUE(from_client) << from_client.error();
    const auto from_server = pipe_peer_is_this_user(server);
    EXPECT_TRUE(from_server) << from_server.error();
    CloseHandle(client);
    CloseHandle(server);

    // Once the holder lets go, the name can be held again.
    hold->reset();
    auto again = hold_pipe_name(name);
    EXPECT_TRUE(again) << again.error();
}

TEST(InstancePipeName, NameCreatedFirstBySomeoneElseCannotBeHeld) {
    // A squatter's pipe: created before us, with its own security.
    const std::wstring name = test_pipe(L"squatted");
    const HANDLE squatter = listening_instance(L"\\\\.\\pipe\\" + name);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << GetLastError();
    const auto hold = hold_pipe_name(name);
    ASSERT_FALSE(hold);
    EXPECT_NE(hold.error().find("is already held by another process"), std::string::npos) << hold.error();
    CloseHandle(squatter);

    // Something not a pipe is not taken for one.
    EXPECT_FALSE(pipe_peer_is_this_user(GetCurrentProcess()));
}

}  // namespace
}  // namespace quillory::test
