// A word book on a disk with no room left or one that takes no writes, as a tmpfs the test
// mounts makes them: a deck import that fills the disk, a start after a crash there, and the
// failures of restores and backups, each said with its cause.
#include <fstream>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "db/deck_imports.hpp"
#include "db/operations.hpp"
#include "support/command_harness.hpp"
#include "support/deck_store_cases.hpp"
#include "support/small_disk_linux.hpp"

namespace quillory::test {
namespace {

constexpr std::size_t megabytes = std::size_t{1} << 20;

std::string error_answer(const std::string& text) { return "error " + Json(text).dump(); }

// What an import leaves in the book, beside the one word of the learner's.
std::string left_in(CommandHarness& h) {
    return h.scalar(
        "SELECT (SELECT count(*) FROM words) || ' ' || (SELECT group_concat(topic) FROM topics) || ' ' || "
        "(SELECT count(*) FROM word_memory) || (SELECT count(*) FROM grade_log) || (SELECT count(*) FROM known_words) || "
        "(SELECT count(*) FROM deck_import_runs) || (SELECT count(*) FROM deck_import_added_words) || "
        "(SELECT count(*) FROM deck_import_added_topics)");
}

// Each case in both of SQLite's journals: a rollback journal beside the book, or a write-ahead
// log, whose room is another matter.
class FullDisk : public ::testing::TestWithParam<const char*> {
protected:
    static std::string journal_mode() { return std::string("PRAGMA journal_mode=") + GetParam(); }
};

TEST_P(FullDisk, ADeckImportThatFillsTheDiskIsTakenBackWholeBeforeItAnswers) {
    CommandHarness h;
    TempDir packages;
    const SmallDisk disk(h.folder(), 48 * megabytes);
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    h.reopen();
    h.sql(journal_mode());
    ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
    // The disk fills while the deck's rows are staged (in the cache folder, on another disk):
    // their move into the book finds no room and is rolled back whole.
    const auto package = fx::legacy_package(graded_notes(30000, 6), packages.path());
    int batches = 0;
    h.desktop().on_event([&](const RecordingDesktop::Event& event) {
        if (event.name == "deck-import-progress" && ++batches == 8) disk.fill();
    });
    const auto folder = path_to_utf8(h.folder());
    EXPECT_EQ(h.call("import_deck", deck_args(package)),
              error_answer("The deck cannot be imported: the disk that holds " + folder +
                           " is full; nothing was imported. Free some space on the disk that holds " + folder +
                           ", then try again."));
    h.desktop().on_event(nullptr);
    EXPECT_EQ(batches, 15);
    EXPECT_EQ(left_in(h), "1 French 000000");
    EXPECT_FALSE(std::filesystem::exists(h.folder() / db::take_back_room_file));

    // On a disk with too little room for the take-back's room the import never begins.
    EXPECT_EQ(h.call("import_deck", deck_args(package)),
              error_answer("The deck cannot be imported: the disk that holds " + folder +
                           " is full; nothing was imported. Free some space on the disk that holds " + folder +
                           ", then try again."));
    disk.empty_filler();
    EXPECT_EQ(h.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})"), "ok null");
}

TEST_P(FullDisk, AStartOnAFullDiskOpensTheBookAndTakesBackWhatACrashLeft) {
    const TempDir root;
    const SmallDisk disk(root.path() / "book", 32 * megabytes);
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    {
        auto store = db::open_word_store(root.path() / "book");
        ASSERT_TRUE(store) << store.error();
        auto connection = (*store)->lock();
        ASSERT_TRUE((*connection)->execute_batch(journal_mode().c_str()));
        ASSERT_TRUE(db::add_word(**connection, "bonjour", "hello", "French"));
        auto import = db::begin_deck_import(**connection);
        ASSERT_TRUE(import) << import.error();
        std::vector<db::ImportedWord> batch;
        for (int i = 0; i < 20000; ++i) {
            batch.push_back({{"w" + std::to_string(i), std::string(200, 'm'), "Big"}, i % 2 == 0, std::nullopt, {}});
        }
        for (int b = 0; b < 3; ++b) ASSERT_EQ(leave_unfinished_rows(**connection, *import, batch), "");
        disk.fill();
    }  // the program is killed here: the import never finished
    auto store = db::open_word_store(root.path() / "book");
    ASSERT_TRUE(store) << store.error();
    auto connection = (*store)->lock();
    auto query = (*connection)->prepare(
        "SELECT (SELECT count(*) FROM words) || ' ' || (SELECT group_concat(topic) FROM topics) || ' ' || "
        "(SELECT count(*) FROM known_words) || (SELECT count(*) FROM deck_import_added_words)");
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->step());
    EXPECT_EQ(*query->text(0), "1 French 00");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "book" / db::take_back_room_file));
}

INSTANTIATE_TEST_SUITE_P(Journals, FullDisk, ::testing::Values("DELETE", "WAL"),
                         [](const auto& param_info) { return std::string(param_info.param); });

void corrupt(const std::filesystem::path& file) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file) / 2 / 4096 * 4096));
    const std::string garbage(12 * 1024, '\x5a');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

struct Fault {
    const char* name;
    // Makes the fault, then answers what the learner is told.
    std::string (*meet)(CommandHarness& h, const SmallDisk& disk);
    const char* told;  // {folder} stands for the book's folder
};

std::string restore(CommandHarness& h) { return h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})"); }

// The backup problem "get_word_book_state" carries after the day's copy is tried.
std::string backup_problem(CommandHarness& h) {
    {
        auto connection = h.db().lock();
        db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 15), h.backup_problems());
    }
    const std::string state = h.call("get_word_book_state");
    return Json::parse(state.substr(3))["backupProblem"].dump();
}

const Fault faults[] = {
    {"RestoreOnAFullDisk",
     [](CommandHarness& h, const SmallDisk& disk) {
         disk.fill();
         return restore(h);
     },
     R"(error "The backup of 2025-03-14 cannot be copied: the disk that holds {folder} is full. Free some space on the disk that holds {folder}, then try again.")"},
    {"RestoreOverAReadOnlyBook",
     [](CommandHarness& h, const SmallDisk& disk) {
         h.reopen([&] { EXPECT_TRUE(disk.make_read_only()); });
         return restore(h);
     },
     R"(error "The backup of 2025-03-14 cannot be copied: the folder {folder} cannot be written (Read-only file system). Make the folder writable, then try again.")"},
    {"ADamagedBackupChosen",
     [](CommandHarness& h, const SmallDisk&) {
         corrupt(h.folder() / "backups" / "quillory-2025-03-14.db");
         const std::string answer = restore(h);
         // The finding itself is SQLite's: only its place in the text is ours.
         const auto finding = answer.find(": ", answer.find("damaged too")) + 2;
         const auto end = answer.find(". Choose");
         return finding < end && end != std::string::npos ? answer.substr(0, finding) + "…" + answer.substr(end) : answer;
     },
     R"(error "The backup of 2025-03-14 is damaged too: …. Choose an earlier backup; the word book stays as it was.")"},
    {"ABackupOnAFullDisk",
     [](CommandHarness& h, const SmallDisk& disk) {
         disk.fill();
         return backup_problem(h);
     },
     R"({"since":"2025-03-14","cause":"disk-full","message":"cannot back up the word book: the disk that holds {folder}/backups is full. Free some space on the disk that holds {folder}/backups, then try again."})"},
    {"BackupsAFile",
     [](CommandHarness& h, const SmallDisk&) {
         std::filesystem::remove_all(h.folder() / "backups");
         std::ofstream(h.folder() / "backups") << "not a folder";
         return backup_problem(h);
     },
     R"({"since":null,"cause":"not-a-folder","message":"cannot back up the word book: the backup folder {folder}/backups is a file, not a folder. Move the file away, then a backup is made within the hour."})"},
};

class FileFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(FileFaults, AreToldWithTheirCauseAndWhatToDo) {
    CommandHarness h;
    const SmallDisk disk(h.folder(), 8 * megabytes);
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    h.reopen();
    ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
    {
        auto connection = h.db().lock();
        ASSERT_TRUE(db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 14)));
    }
    std::string told = GetParam().told;
    for (std::size_t at = 0; (at = told.find("{folder}", at)) != std::string::npos;) told.replace(at, 8, path_to_utf8(h.folder()));
    EXPECT_EQ(GetParam().meet(h, disk), told);
    // Whatever failed, the book is as it was.
    EXPECT_EQ(h.scalar("SELECT group_concat(word) FROM words"), "bonjour");
}

INSTANTIATE_TEST_SUITE_P(Causes, FileFaults, ::testing::ValuesIn(faults),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::test
