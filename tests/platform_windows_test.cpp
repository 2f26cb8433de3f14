// The Windows data folder and application identity, run under wine in a prefix whose user
// name is not ASCII.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands/word_store_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/utf8.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "platform/app_identity.hpp"
#include "platform/app_identity_win.hpp"
#include "platform/data_folder.hpp"
#include "platform/ui_languages.hpp"
#include "core/languages.hpp"

namespace quillory::test {
namespace {

std::wstring known_roaming_folder() {
    wchar_t* raw = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw), S_OK);
    std::wstring out = raw != nullptr ? raw : L"";
    CoTaskMemFree(raw);
    return out;
}

std::wstring environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

TEST(DataFolder, IsTheRoamingFolderJoinedWithTheIdentifierAndIsMade) {
    const auto expected = std::filesystem::path(known_roaming_folder()) / L"com.quillory.desktop";
    std::filesystem::remove_all(expected);
    const auto folder = platform::app_data_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->wstring(), expected.wstring());
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // Asked again with the folder there: the same answer.
    EXPECT_EQ(platform::app_data_folder()->wstring(), expected.wstring());
}

TEST(DataFolder, HoldsAWorkingWordStoreUnderAnyUserName) {
    // The test script names the prefix's user; the profile's path must carry it unchanged.
    const std::wstring user = environment(L"QUILLORY_EXPECT_PROFILE_USER");
    const auto folder = platform::app_data_folder();
    ASSERT_TRUE(folder) << folder.error();
    if (!user.empty()) {
        EXPECT_NE(folder->wstring().find(L"\\users\\" + user + L"\\"), std::wstring::npos) << path_to_utf8(*folder);
    }

    const auto db = db::open_word_store(*folder);
    ASSERT_TRUE(db) << db.error();
    auto states = std::make_shared<StateRegistry>();
    states->manage(*db);
    auto [sender, receiver] = make_wake_channel();
    states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
    Dispatcher dispatcher(states, [](Work, std::function<void()> task) { task(); });
    commands::add_word_store_commands(dispatcher);
    const auto call = [&](const std::string& name, const std::string& args) {
        std::string out;
        dispatcher.dispatch(name, args, [&](Answer a) { out = (a.ok ? "ok " : "error ") + a.json; });
        return out;
    };
    EXPECT_EQ(call("add_word", R"({"word":"żółw","meaning":"tortoise","topic":"Polski"})").substr(0, 3), "ok ");
    EXPECT_NE(call("get_topics", "{}").find("Polski"), std::string::npos);
    // The file is where the wide path says, not at an ANSI rendering of it.
    EXPECT_TRUE(std::filesystem::exists(*folder / db::file_name));
}

std::wstring seen_id;
HRESULT seen_answer = S_OK;
HRESULT WINAPI record_id(PCWSTR id) {
    seen_id = id;
    return seen_answer;
}

TEST(UiLanguages, AreTheUsersPreferredLanguagesAsTagsTheFirstOfThemTheSystemsOwn) {
    const auto names = platform::preferred_ui_languages();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_of("_."), std::string::npos) << name;
    }
    // The same list the system gives, read through its own call for the user's UI language.
    wchar_t own[LOCALE_NAME_MAX_LENGTH] = {};
    const LANGID id = GetUserDefaultUILanguage();
    ASSERT_GT(LCIDToLocaleName(MAKELCID(id, SORT_DEFAULT), own, LOCALE_NAME_MAX_LENGTH, 0), 0);
    EXPECT_EQ(supported_language_of(names.front()), supported_language_of(path_to_utf8(std::filesystem::path(own))));
}

TEST(AppIdentity, IsTheIdentifierForTheWholeProcess) {
    ASSERT_TRUE(platform::claim_app_identity_with(record_id));
    EXPECT_EQ(seen_id, L"com.quillory.desktop");
    seen_answer = E_INVALIDARG;
    const auto refused = platform::claim_app_identity_with(record_id);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("user model id"), std::string::npos);

    // The real call; read back where the system keeps it (Windows does, wine does not).
    ASSERT_TRUE(platform::claim_app_identity());
    wchar_t* raw = nullptr;
    if (GetCurrentProcessExplicitAppUserModelID(&raw) == S_OK) {
        EXPECT_STREQ(raw, L"com.quillory.desktop");
        CoTaskMemFree(raw);
    }
}

}  // namespace
}  // namespace quillory::test
