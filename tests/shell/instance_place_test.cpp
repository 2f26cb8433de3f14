// Where the running instance is found when the data folder's path is too long for a socket and
// the desktop gives no private runtime folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/data_folder.hpp"
#include "resident/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace quillory::shell {
namespace {

TEST(InstancePlace, ALongHomeGetsAShortPrivateFolderThatEveryLaunchFindsAgain) {
    const test::TempDir root;
    const auto home = root.path() / std::string(120, 'h');
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_runtime = runtime != nullptr ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");

    const auto first = instance_place();
    ASSERT_TRUE(first) << first.error();
    const auto again = instance_place();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(first->server_name, again->server_name);
    EXPECT_EQ(first->window_channel, again->window_channel);
    for (const QString& socket : {first->server_name, first->window_channel}) {
        EXPECT_LE(socket.toUtf8().size(), 107) << socket.toStdString();
    }
    // Only this user can enter the short folder; the lock stays in the data folder.
    struct stat info {};
    const std::filesystem::path folder = std::filesystem::path(first->server_name.toStdString()).parent_path();
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(first->lock_path.startsWith(QString::fromStdString(home.string())));

    // The instance listens there, and a later launch finds it.
    const auto claimed = SingleInstance::claim(*first, SingleInstance::Hello::Show, [] {});
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(claimed->role, SingleInstance::Role::First);
    const auto later = SingleInstance::claim(*again, SingleInstance::Hello::Show, [] {});
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->role, SingleInstance::Role::HandedOver);

    std::filesystem::remove_all(folder);
    if (!saved_runtime.empty()) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}

// A record that cannot be written is a failure said at once, not a launch that tries forever:
// here the draft's name is taken by a folder that cannot be removed.
TEST(InstancePlace, ARecordThatCannotBeWrittenFailsInsteadOfRetrying) {
    const test::TempDir root;
    const auto home = root.path() / std::string(120, 'h');
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_runtime = runtime != nullptr ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    const auto data = platform::app_data_folder();
    ASSERT_TRUE(data) << data.error();
    const auto blocked = *data / "instance" / ("short-place." + std::to_string(::getpid()));
    std::filesystem::create_directories(blocked / "in the way");
    std::filesystem::permissions(*data / "instance", std::filesystem::perms::owner_all);

    const auto place = instance_place();
    ASSERT_FALSE(place);
    EXPECT_NE(place.error().find("cannot write"), std::string::npos) << place.error();

    if (!saved_runtime.empty()) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace quillory::shell
