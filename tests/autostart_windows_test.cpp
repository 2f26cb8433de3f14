// Start at sign-in on Windows: the user's Run key, under wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/autostart.hpp"

namespace quillory::test {
namespace {

// What the system says now; a failure to read is a failed test.
bool enabled_now() {
    const auto enabled = platform::autostart_enabled();
    EXPECT_TRUE(enabled) << enabled.error();
    return enabled && *enabled;
}

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* approved_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring run_value() {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, L"Quillory", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return L"(none)";
    }
    return value;
}


TEST(AutostartWindows, TheRunValueStartsTheProgramInTheBackgroundAndGoesAgain) {
    const std::filesystem::path program = L"C:\\Program Files\\Zoë's Quillory\\quillory.exe";
    ASSERT_TRUE(platform::set_autostart(true, program));
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\Zoë's Quillory\\quillory.exe\" --background");
    EXPECT_TRUE(enabled_now());
    ASSERT_TRUE(platform::set_autostart(false, program));
    EXPECT_EQ(run_value(), L"(none)");
    EXPECT_FALSE(enabled_now());
    EXPECT_TRUE(platform::set_autostart(false, program));  // nothing to remove is no failure
}

TEST(AutostartWindows, WhatIsOnTheSystemCounts) {
    const std::wstring outside = L"\"C:\\elsewhere\\quillory.exe\"";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, run_key, L"Quillory", REG_SZ, outside.c_str(),
                              static_cast<DWORD>((outside.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_TRUE(enabled_now());
    // Switched off in the Task Manager: an odd first byte in its record.
    const BYTE disabled[12] = {3};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, approved_key, L"Quillory", REG_BINARY, disabled, sizeof disabled),
              ERROR_SUCCESS);
    EXPECT_FALSE(enabled_now());
    // Switching it on here clears that, so it is on again.
    ASSERT_TRUE(platform::set_autostart(true, L"C:\\q\\quillory.exe"));
    EXPECT_TRUE(enabled_now());
    ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, L"Quillory"), ERROR_SUCCESS);
    EXPECT_FALSE(enabled_now());
}

TEST(AutostartWindows, TheProgramFindsItsOwnFile) {
    const auto path = platform::executable_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->filename(), L"quillory_platform_win_tests.exe");
}

}  // namespace
}  // namespace quillory::test
