// A book the user may not write or read, as POSIX permissions make it. Root may do anything,
// so under root each case runs in a child that has become the unprivileged user "nobody".
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "db/operations.hpp"
#include "db/word_store.hpp"
#include "support/temp_dir.hpp"

namespace quillory::test {
namespace {

constexpr uid_t nobody = 65534;

// What `body` answers, run as a user the permissions bind.
std::string as_bound_user(const std::filesystem::path& folder, const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        EXPECT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    }
    EXPECT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string answer = "cannot become nobody";
        if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) answer = body();
        const auto written = ::write(channel[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return answer;
}

// How the book answers its opening and then a new word.
std::string open_and_add(const std::filesystem::path& folder) {
    auto store = db::open_word_store(folder);
    if (!store) return "start fails: " + store.error();
    auto connection = (*store)->lock();
    auto added = db::add_word(**connection, "dog", "Hund", "pets");
    return added ? "added" : "refused: " + added.error();
}

std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
    const char* name;
    const char* file;    // the file's path under the folder made unusable
    mode_t mode;         // its mode
    const char* answer;  // with {book} and {folder} for the paths
};

class UnwritableBook : public ::testing::TestWithParam<Case> {};

// A read-only file and a read-only folder alike start read-only and say why at each write; a
// file that cannot be read at all ends the start with the reason.
TEST_P(UnwritableBook, StartsReadOnlyOrSaysWhyItCannotStart) {
    const TempDir root;
    const auto folder = root.path() / "com.quillory.desktop";
    {
        auto store = db::open_word_store(folder);
        ASSERT_TRUE(store) << store.error();
        auto connection = (*store)->lock();
        ASSERT_TRUE(db::add_word(**connection, "cat", "Katze", "pets"));
    }
    const auto book = folder / "quillory.db";
    const std::string before = bytes_of(book);
    const auto target = std::string(GetParam().file) == "." ? folder : book;
    std::filesystem::permissions(target, static_cast<std::filesystem::perms>(GetParam().mode),
                                 std::filesystem::perm_options::replace);

    std::string expected = GetParam().answer;
    for (const auto& [name, path] : {std::pair{std::string("{book}"), path_to_utf8(book)},
                                     std::pair{std::string("{folder}"), path_to_utf8(folder)}}) {
        if (const auto at = expected.find(name); at != std::string::npos) expected.replace(at, name.size(), path);
    }
    EXPECT_EQ(as_bound_user(root.path(), [&] { return open_and_add(folder); }), expected);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    EXPECT_EQ(bytes_of(book), before);
}

INSTANTIATE_TEST_SUITE_P(
    Permissions, UnwritableBook,
    ::testing::Values(
        Case{"ReadOnlyFile", "quillory.db", 0444,
             "refused: The word book is read-only: the file {book} cannot be written; nothing was changed"},
        Case{"ReadOnlyFolder", ".", 0555,
             "refused: The word book is read-only: the folder {folder} cannot be written; nothing was changed"},
        Case{"NoReadPermission", "quillory.db", 0200, "start fails: no permission to read the word book {book}"}),
    [](const auto& param_info) { return param_info.param.name; });

// Named as backups, yet links: to the book itself, or to a sound copy. Neither is listed, and a
// restore of one is refused as of any name that is no backup, so the book is never replaced by a
// link to itself or to a file elsewhere.
TEST(Backups, ALinkInTheBackupFolderIsNoBackup) {
    const TempDir root;
    auto store = db::open_word_store(root.path());
    ASSERT_TRUE(store) << store.error();
    auto connection = (*store)->lock();
    ASSERT_TRUE(db::add_word(**connection, "cat", "Katze", "pets"));
    ASSERT_TRUE(db::back_up(**connection, root.path(), "daily", 20000));
    const auto backups = root.path() / "backups";
    std::filesystem::create_symlink(root.path() / "quillory.db", backups / "quillory-2025-03-15.db");
    std::filesystem::create_symlink(backups / "quillory-2024-10-04.db", backups / "quillory-2025-03-16-daily.db");
    auto listed = db::list_backups(root.path());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ(listed->front().file, "quillory-2024-10-04.db");
    for (const char* link : {"quillory-2025-03-15.db", "quillory-2025-03-16-daily.db"}) {
        auto restored = db::restore_backup(**connection, root.path(), link);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error(), std::string("There is no backup named \"") + link + "\"");
    }
}

}  // namespace
}  // namespace quillory::test
