// The running instance's pipe name on Windows, run under wine.
#include <windows.h>
#include <sddl.h>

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

}  // namespace
}  // namespace quillory::test
