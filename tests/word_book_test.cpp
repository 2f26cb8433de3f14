// A damaged book taken read-only, its backups and the way back, and rows that cannot be read,
// on real files.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "learning/memory_model.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// Reads in binary through the stream buffer, so that whitespace, zero bytes and line ends all
// count in a comparison. A file that cannot be opened gives an empty string, not a failure.
std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Enough words that the middle of the file is the words table's pages.
void fill_book(CommandHarness& h) {
    // The first word goes in by the command, so "cat" stands apart from the filler words and
    // "pets" is there as a topic. A failed ASSERT leaves only this helper: the test that called it
    // goes on.
    ASSERT_EQ(h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})"), "ok null");
    // The rows word1 to word3000, each with a meaning of 200 letters, come to at least 600,000
    // bytes of text, so the 12 KiB written at the middle by the tests below are far from either
    // end of the file.
    h.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO words (word, meaning, topic) SELECT 'word' || i, printf('%.200c', 'm'), 'pets' FROM n");
}

// 12 KiB of garbage over the middle of the book, written while it is closed.
void damage_book(CommandHarness& h) {
    h.reopen([&] {
        const auto path = h.folder() / "quillory.db";
        // Half the size is rounded down to a multiple of 4096, so the garbage covers three whole
        // blocks of that size. A file of 700,416 bytes has its half at 350,208; divided by 4096
        // that is 85, and the writing starts at 348,160.
        const auto size = std::filesystem::file_size(path);
        // `in` together with `out` opens the file for change in place; `out` alone would empty it
        // first.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
        // The fixed seed gives the same garbage at each run, so a failure can be repeated.
        std::mt19937 random(7);
        std::string garbage(12 * 1024, '\0');
        for (char& c : garbage) c = static_cast<char>(random());
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    });
}

// Gives the JSON behind the three characters of "ok ". The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Json state_of(CommandHarness& h) {
    const std::string answer = h.call("get_word_book_state");
    EXPECT_EQ(answer.rfind("ok ", 0), 0U) << answer;
    return Json::parse(answer.substr(3));
}

// The text goes through Json so that it is quoted and escaped just as in a command's answer.
std::string error_answer(const std::string& text) { return "error " + Json(text).dump(); }

// Every command that writes, as the pages send it.
constexpr std::pair<const char*, const char*> writes[] = {
    {"add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"},
    {"update_word", R"({"id":1,"word":"cat","meaning":"chat"})"},
    {"delete_word", R"({"id":1})"},
    {"toggle_topic", R"({"topic":"pets"})"},
    {"update_settings", R"({"intervalMinutes":5,"isActive":true})"},
    {"import_words", R"({"text":"dog,Hund\n","topic":null,"dryRun":false})"},
    {"rename_topic", R"({"id":1,"name":"animals"})"},
    {"delete_topic", R"({"id":1})"},
    {"set_word_known", R"({"id":1,"known":true})"},
    {"update_preferences", R"({"retention":0.8})"},
    {"grade_word", R"({"id":1,"grade":"good"})"},
    {"set_topic_language", R"({"id":1,"language":"de"})"},
};

TEST(DamagedBook, StartsReadOnlyRefusesEveryWriteAndIsNeverWritten) {
    CommandHarness h;
    fill_book(h);
    damage_book(h);
    const auto book = h.folder() / "quillory.db";
    // Read when the damaged book is already open again, so the comparison below covers what the
    // state query and the refused commands do to the file.
    const std::string before = bytes_of(book);

    const Json state = state_of(h);
    EXPECT_EQ(state["state"], "damaged");
    const std::string message = state["message"];
    // Only the start and the end of the message are fixed; which page is named and what is said of
    // it depend on the damage.
    EXPECT_EQ(message.rfind("The word book is damaged: Page ", 0), 0U) << message;
    // 21 is the length of "; nothing was changed" and has to follow that text if it is reworded.
    EXPECT_EQ(message.substr(message.size() - 21), "; nothing was changed");
    // Each refusal has to carry the very message the state gave, so a page can show one reason for
    // both.
    for (const auto& [command, args] : writes) {
        EXPECT_EQ(h.call(command, args), error_answer(message)) << command;
    }
    EXPECT_EQ(bytes_of(book), before);
    EXPECT_FALSE(std::filesystem::exists(h.folder() / "quillory.db-journal"));
    // Nor is it copied over a sound backup.
    auto connection = h.db().lock();
    // The result has two layers: the outer one says that nothing failed, the inner one whether a
    // copy was made. A damaged book is passed over without an error, and not even the backups
    // folder is created.
    auto made = db::back_up_daily(**connection, h.folder(), 20000);
    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(*made);
    EXPECT_FALSE(std::filesystem::exists(h.folder() / "backups"));
}

// The program ends without closing the book, so its last changes may wait in the log beside it:
// a book damaged then is still never written, not even by the log going into it at a close.
TEST(DamagedBook, ItsLogIsNeverWrittenIntoIt) {
    const auto book_of = [](CommandHarness& h) { return h.folder() / "quillory.db"; };
    std::string before;
    {
        CommandHarness h;
        fill_book(h);
        {
            auto connection = h.db().lock();
            // SQLite normally writes the log into the book and deletes it when the last connection
            // closes. This switch holds that back, as if the program had simply ended. It belongs
            // to this one connection: those opened by the later reopens do not get it from here,
            // so their closing shows what the program itself does with the log.
            sqlite3_db_config((*connection)->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        ASSERT_EQ(h.call("add_word", R"({"word":"emu","meaning":"Emu","topic":"birds"})"), "ok null");
        // Shows that the new word really waits in the log; with an empty log the rest of the test
        // would prove nothing.
        ASSERT_GT(std::filesystem::file_size(h.folder() / "quillory.db-wal"), 0U);
        h.reopen([&] {
            const auto size = std::filesystem::file_size(book_of(h));
            std::fstream file(book_of(h), std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
            const std::string garbage(12 * 1024, '\x5a');
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
            // The stream has to be closed before the bytes are read, or part of the garbage could
            // still be in its buffer. Taken here, between closing and opening, `before` also
            // covers what the next opening does to the file.
            file.close();
            before = bytes_of(book_of(h));
        });
        EXPECT_EQ(state_of(h)["state"], "damaged");
        EXPECT_EQ(bytes_of(book_of(h)), before);
        // Closes the damaged book and opens it again with nothing done in between, so the
        // comparison after it covers a close as well as an opening.
        h.reopen([] {});
        EXPECT_EQ(state_of(h)["state"], "damaged");
        EXPECT_EQ(bytes_of(book_of(h)), before);
        // Compares while the book is closed, before another opening could hide or add a change.
        h.reopen([&] { EXPECT_EQ(bytes_of(book_of(h)), before); });
    }
}

// The counterpart of the damaged cases: the same filling and reopening without the garbage, so
// that the refusals there can be put down to the damage.
TEST(DamagedBook, ASoundBookSaysSoAndTakesWrites) {
    CommandHarness h;
    fill_book(h);
    h.reopen();
    EXPECT_EQ(h.call("get_word_book_state"), R"(ok {"state":"sound","message":null,"backups":[],"backupProblem":null})");
    EXPECT_EQ(h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"), "ok null");
}

TEST(Backups, OneADayKeptForSevenDaysAndOneAWeekForFourWeeksMore) {
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})"), "ok null");
    auto connection = h.db().lock();
    // Days are plain counts, so the loop can step by one. Sixty of them from 1 January 2025 are 31
    // in January, 28 in February and one in March.
    const std::int64_t first = learning::days_from_civil(2025, 1, 1);  // a Wednesday
    auto before_migration = db::back_up(**connection, h.folder(), "Before migration 2", first);
    ASSERT_TRUE(before_migration) << before_migration.error();
    // The reason becomes part of the file name, in lower case and with hyphens for spaces.
    EXPECT_EQ(before_migration->filename(), "quillory-2025-01-01-before-migration-2.db");
    for (std::int64_t day = first; day < first + 60; ++day) {
        auto made = db::back_up_daily(**connection, h.folder(), day);
        ASSERT_TRUE(made) << made.error();
        // Holds on the first day too, though the migration's backup has that date: a backup with a
        // reason does not count as the day's copy.
        EXPECT_TRUE(*made);
        auto again = db::back_up_daily(**connection, h.folder(), day);
        ASSERT_TRUE(again);
        EXPECT_FALSE(*again) << "a second copy on one day";
    }
    // The last day is Saturday 1 March: the week before it kept whole, then each week's newest,
    // its Sunday.
    auto kept = db::list_backups(h.folder());
    ASSERT_TRUE(kept) << kept.error();
    std::vector<std::string> names;
    for (const auto& backup : *kept) names.push_back(backup.file);
    // Newest first. The seven days run from 1 March back to 23 February; the four weekly copies
    // are the 22nd, 16th, 9th and 2nd. The 22nd is a Saturday because the Sunday of its week, the
    // 23rd, is already among the seven. The copy with a reason outlives both rules, at 59 days
    // old.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "quillory-2025-03-01.db", "quillory-2025-02-28.db", "quillory-2025-02-27.db",
                         "quillory-2025-02-26.db", "quillory-2025-02-25.db", "quillory-2025-02-24.db",
                         "quillory-2025-02-23.db", "quillory-2025-02-22.db", "quillory-2025-02-16.db",
                         "quillory-2025-02-09.db", "quillory-2025-02-02.db",
                         "quillory-2025-01-01-before-migration-2.db"}));
    EXPECT_EQ(kept->back().reason, "before-migration-2");

    // Each is a whole book of its own.
    sqlite3* copy = nullptr;
    // Opened with plain SQLite, not through the store, so nothing of the program can repair or
    // complete the copy before it is read.
    ASSERT_EQ(sqlite3_open_v2(path_to_utf8(h.folder() / "backups" / names[0]).c_str(), &copy, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(copy, "SELECT word FROM words", -1, &query, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)), "cat");
    // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is left. The text
    // checked above is also gone after this.
    sqlite3_finalize(query);
    sqlite3_close(copy);
}

TEST(Backups, RestoreSetsTheDamagedBookAsideAndGoesBackToTheCopy) {
    CommandHarness h;
    fill_book(h);
    {
        auto connection = h.db().lock();
        ASSERT_TRUE(db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 14)));
    }
    // Added after the backup, so the presence of "dog" tells the later book from the copy.
    ASSERT_EQ(h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"), "ok null");
    damage_book(h);
    const std::string damaged = bytes_of(h.folder() / "quillory.db");
    // Named as a backup, yet no copy of ours: a folder is neither listed nor restored.
    std::filesystem::create_directory(h.folder() / "backups" / "quillory-2025-03-17.db");
    EXPECT_EQ(h.call("restore_backup", R"({"file":"quillory-2025-03-17.db"})"),
              R"(error "There is no backup named \"quillory-2025-03-17.db\"")");
    const Json state = state_of(h);
    ASSERT_EQ(state["backups"].size(), 1U);
    EXPECT_EQ(state["backups"][0]["date"], "2025-03-14");
    EXPECT_EQ(h.call("list_backups"), "ok " + state["backups"].dump());
    const std::string file = state["backups"][0]["file"];

    // Seen from the backups folder this path does lead to an existing file, so the refusal comes
    // from the name and not from a file that is absent.
    EXPECT_EQ(h.call("restore_backup", R"({"file":"../quillory.db"})"),
              R"(error "There is no backup named \"../quillory.db\"")");
    EXPECT_EQ(h.call("restore_backup", Json{{"file", file}}.dump()), "ok null");
    h.wake_ups();
    EXPECT_EQ(state_of(h)["state"], "sound");
    // The filler words are left out by their prefix. "cat" alone means the copy is in place; the
    // damaged book's content would have had "dog" as well.
    EXPECT_EQ(h.scalar("SELECT group_concat(word) FROM words WHERE word NOT LIKE 'word%'"), "cat");
    EXPECT_EQ(h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"), "ok null");

    std::vector<std::filesystem::path> aside;
    // A log set aside ends in ".db-wal", which is an extension of its own, so the test on ".db"
    // counts books only.
    for (const auto& entry : std::filesystem::directory_iterator(h.folder())) {
        // The book set aside; its log, if any, goes beside it under its new name.
        if (entry.path().filename().string().rfind("quillory-damaged-", 0) == 0 && entry.path().extension() == ".db") {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1U);
    // The damaged book is kept byte for byte, so whatever can still be read from it is not lost by
    // the restore.
    EXPECT_EQ(bytes_of(aside[0]), damaged);
    EXPECT_TRUE(std::filesystem::exists(h.folder() / "backups" / file)) << "the backup stays";
}

// The book keeps a write-ahead log beside it: a restore while another program has the book open
// would leave that program on the file set aside and its end would take the restored book's log
// with it, so it is refused until the other lets go; then the log goes with the book set aside.
TEST(Backups, ARestoreWaitsForAnotherProgramToCloseTheBookAndTheLogGoesWithTheBookSetAside) {
    CommandHarness h;
    fill_book(h);
    {
        auto connection = h.db().lock();
        ASSERT_TRUE(db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 14)));
    }
    ASSERT_EQ(h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"), "ok null");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_to_utf8(h.folder() / "quillory.db").c_str(), &other), SQLITE_OK);
    // SQLite puts off reading the file until the first statement. Without this query the second
    // connection would hold no lock on the book and would not count as a user of it.
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM words", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})"),
              error_answer("Another program is using the word book; nothing was changed. Try again in a moment."));
    // A refusal leaves no passing copy behind, and the lines after it show that the book still has
    // its latest word and takes another.
    EXPECT_FALSE(std::filesystem::exists(h.folder() / "quillory.db.restoring"));
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words WHERE word = 'dog'"), "1");
    EXPECT_EQ(h.call("add_word", R"({"word":"emu","meaning":"Emu","topic":"pets"})"), "ok null");
    sqlite3_close(other);

    EXPECT_EQ(h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})"), "ok null");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words WHERE word IN ('dog', 'emu')"), "0");
    // The restored book has to be back in write-ahead mode.
    EXPECT_EQ(h.scalar("PRAGMA journal_mode"), "wal");
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(h.folder())) {
        // Unlike the search in the test before, this one does not look at the extension, so a log
        // left beside the book would be counted and make the size 2.
        if (entry.path().filename().string().rfind("quillory-replaced-", 0) == 0) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1U) << "the book alone, its log written into it";
    sqlite3* kept = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_to_utf8(aside[0]).c_str(), &kept, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(kept, "SELECT count(*) FROM words WHERE word IN ('dog', 'emu')", -1, &query, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    // "dog" and "emu" were both added after the backup; finding the two in a file that stands
    // alone shows that the log was written into it before it was set aside.
    EXPECT_EQ(sqlite3_column_int(query, 0), 2);
    sqlite3_finalize(query);
    sqlite3_close(kept);
}

TEST(Backups, ADamagedBackupIsRefusedAndTheBookStays) {
    CommandHarness h;
    fill_book(h);
    {
        auto connection = h.db().lock();
        ASSERT_TRUE(db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 14)));
    }
    const auto backup = h.folder() / "backups" / "quillory-2025-03-14.db";
    {
        // The block closes the stream, and with it writes out the garbage, before the restore
        // reads the backup.
        std::fstream file(backup, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(backup) / 2 / 4096 * 4096));
        const std::string garbage(12 * 1024, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string book = bytes_of(h.folder() / "quillory.db");
    const std::string answer = h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})");
    // The answer is a JSON string, hence the quote after "error". What follows the colon depends
    // on the damage and is left open.
    EXPECT_EQ(answer.rfind("error \"The backup of 2025-03-14 is damaged too: ", 0), 0U) << answer;
    EXPECT_EQ(bytes_of(h.folder() / "quillory.db"), book);
    EXPECT_EQ(h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"), "ok null");
}

// One way to spoil a row: `damage` is the SQL that does it to the word with id 2, and `reason` is
// the text expected between the brackets of the problem.
struct BadRow {
    const char* name;
    const char* damage;
    const char* reason;
};

class UnreadableRows : public ::testing::TestWithParam<BadRow> {};

// One row that cannot be read is left out of the export and of the import's duplicate check,
// named by its id, instead of failing the whole book.
TEST_P(UnreadableRows, AreSkippedByExportAndImportWithTheirIds) {
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})"), "ok null");
    ASSERT_EQ(h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})"), "ok null");
    h.sql(GetParam().damage);
    // "cat" has id 1 and "dog" id 2, in the order they were added, so the spoiled row is "dog".
    const Json problem = {{"wordId", 2},
                          {"reason", std::string("Word 2 of the word book cannot be read (") + GetParam().reason +
                                         ") and was skipped"}};
    // The export starts with the UTF-8 byte order mark and ends its lines with CR LF. A hex escape
    // runs on as long as hex digits follow: "word" ends it at the w, but a header beginning with a
    // letter from a to f would be drawn into the last byte.
    const Json exported = {{"csv", "\xEF\xBB\xBFword,meaning,topic\r\ncat,Katze,pets\r\n"}, {"problems", {problem}}};
    EXPECT_EQ(h.call("export_words", R"({"topicId":null})"), "ok " + exported.dump());
    EXPECT_EQ(h.call("export_words", R"({"topicId":1})"), "ok " + exported.dump());
    // The dry run has to come first. "cat" is a duplicate, so "bird" is the one word imported. Had
    // the dry run stored it, the second pass would count 0; in the other order the dry run would
    // find "bird" already there.
    for (const char* dry_run : {"true", "false"}) {
        const std::string answer =
            h.call("import_words", std::string(R"({"text":"cat,Katze\nbird,Vogel\n","topic":"pets","dryRun":)") +
                                       dry_run + "}");
        ASSERT_EQ(answer.rfind("ok ", 0), 0U) << answer;
        const Json summary = Json::parse(answer.substr(3));
        EXPECT_EQ(summary["problems"], Json::array({problem})) << dry_run;
        EXPECT_EQ(summary["imported"], 1) << dry_run;
    }
}

// The first row keeps the type text but holds a byte that is not valid UTF-8; the second puts a
// blob where text belongs, which SQLite stores unchanged. The two take different ways to fail, and
// each has its own wording.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadableRows,
    ::testing::Values(BadRow{"InvalidUtf8", "UPDATE words SET meaning = CAST(x'ff' AS TEXT) WHERE id = 2",
                             "Invalid UTF-8 text in column 2"},
                      BadRow{"WrongType", "UPDATE words SET word = x'00ff' WHERE id = 2",
                             "Invalid column type Blob at index: 1, name: word"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(StartUp, AFolderInTheBooksPlaceIsSaidSo) {
    const TempDir root;
    std::filesystem::create_directories(root.path() / "quillory.db");
    auto opened = db::open_word_store(root.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "the word book " + path_to_utf8(root.path() / "quillory.db") + " is a folder, not a file. Move or rename that folder, then start Quillory again.");
}


namespace cut {

// A whole word book holding one word, at `file`.
void make_book(const std::filesystem::path& file, const std::string& word) {
    // The book is made in a scratch folder and closed at the end of the inner block, so that its
    // log is written into it; only then is the one file copied. `word` is pasted into the SQL as
    // it is and must hold no single quote. The copy fails if `file` already exists.
    const TempDir scratch;
    {
        auto store = db::open_word_store(scratch.path());
        ASSERT_TRUE(store) << store.error();
        auto connection = (*store)->lock();
        ASSERT_TRUE((*connection)->execute_batch(
            ("INSERT INTO words (word, meaning, topic) VALUES ('" + word + "', 'm', 'general')").c_str()));
    }
    std::filesystem::copy_file(scratch.path() / "quillory.db", file);
}

// The files of the folder, with the time of a set-aside name as "<when>".
std::vector<std::string> files_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Cuts out the part between the prefix and the first ".db" and keeps the rest, so that
        // "-journal" still shows: the journal of a book set aside becomes
        // "quillory-replaced-<when>.db-journal".
        if (name.rfind("quillory-replaced-", 0) == 0) name = "quillory-replaced-<when>" + name.substr(name.find(".db"));
        names.push_back(name);
    }
    // A directory is listed in no fixed order, so the names are sorted to be compared with a
    // written list.
    std::sort(names.begin(), names.end());
    return names;
}

struct Cut {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // file, and the word of the book it holds ("" for a journal)
    const char* book;                                        // the word of the book the next start opens
    // The whole content of the folder afterwards, in sorted order: "quillory-replaced-" comes
    // before "quillory.db" because a hyphen sorts before a full stop.
    std::vector<std::string> left;
};

}  // namespace cut

class CutRestore : public ::testing::TestWithParam<cut::Cut> {};

// However a restore was cut short, the next start opens a whole book (the backup when the copy
// was checked, the old one otherwise), the old one is kept under its lasting name, and no
// passing file stays.
TEST_P(CutRestore, IsFinishedOrUndoneAtTheNextStart) {
    const TempDir root;
    for (const auto& [file, word] : GetParam().files) {
        if (std::string(word).empty()) {
            std::ofstream(root.path() / file, std::ios::binary) << std::string(512, '\0');  // a journal no longer hot
        } else {
            cut::make_book(root.path() / file, word);
        }
    }
    {
        // The opening itself finishes or undoes the restore; nothing else is called for it.
        auto store = db::open_word_store(root.path());
        ASSERT_TRUE(store) << store.error();
        auto connection = (*store)->lock();
        auto query = (*connection)->prepare("SELECT group_concat(word) FROM words");
        ASSERT_TRUE(query);
        ASSERT_TRUE(query->step());
        // Each book holds a single word, so the joined list is that word and shows which of the
        // two was opened.
        EXPECT_EQ(*query->text(0), GetParam().book);
    }  // closed, so that the book's own log is in it
    EXPECT_EQ(cut::files_of(root.path()), GetParam().left);
}

// The files present tell how far the restore had come. With "quillory.db" still in place, the
// ".restoring" copy is dropped and the old book stays. Once the book has its set-aside name, the
// copy takes its place and the old book gets its lasting name. With no copy and no book, the one
// set aside goes back; with only a copy, that becomes the book.
INSTANTIATE_TEST_SUITE_P(
    Moments, CutRestore,
    ::testing::Values(
        cut::Cut{"WhileTheCopyWasMade", {{"quillory.db", "old"}, {"quillory.db.restoring", "new"}}, "old", {"quillory.db"}},
        cut::Cut{"AfterTheBookWasSetAside",
                 {{"quillory.db.set-aside-replaced", "old"}, {"quillory.db.restoring", "new"}},
                 "new",
                 {"quillory-replaced-<when>.db", "quillory.db"}},
        cut::Cut{"BeforeItsJournalWasMoved",
                 {{"quillory.db.set-aside-replaced", "old"}, {"quillory.db-journal", ""}, {"quillory.db.restoring", "new"}},
                 "new",
                 {"quillory-replaced-<when>.db", "quillory-replaced-<when>.db-journal", "quillory.db"}},
        cut::Cut{"AfterTheCopyWasPutInPlace",
                 {{"quillory.db.set-aside-replaced", "old"}, {"quillory.db", "new"}},
                 "new",
                 {"quillory-replaced-<when>.db", "quillory.db"}},
        cut::Cut{"WithTheCopyGone", {{"quillory.db.set-aside-replaced", "old"}}, "old", {"quillory.db"}},
        cut::Cut{"ByAnEarlierBuildWithNoBookLeft", {{"quillory.db.restoring", "new"}}, "new", {"quillory.db"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Backups, TwoRestoresInOneSecondKeepBothBooksSetAside) {
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})"), "ok null");
    {
        auto connection = h.db().lock();
        ASSERT_TRUE(db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 14)));
    }
    // Each round starts from the backup with "cat" alone: the first sets aside "cat,dog", the
    // second "cat,bird". Two names made from the same second must not meet, or the later book
    // would replace the earlier.
    for (const char* word : {"dog", "bird"}) {
        ASSERT_EQ(h.call("add_word", Json{{"word", word}, {"meaning", "m"}, {"topic", "pets"}}.dump()), "ok null");
        EXPECT_EQ(h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})"), "ok null");
    }
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(h.folder())) {
        if (entry.path().filename().string().rfind("quillory-replaced-", 0) != 0) continue;
        auto aside = db::Connection::open(path_to_utf8(entry.path()), SQLITE_OPEN_READONLY);
        ASSERT_TRUE(aside);
        auto words = aside->prepare("SELECT group_concat(word) FROM words");
        ASSERT_TRUE(words && words->step());
        kept.push_back(*words->text(0));
    }
    // The folder gives the two books in no fixed order; sorted, "cat,bird" comes first.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"cat,bird", "cat,dog"}));
}

TEST(StartUp, LeftoversOfARunThatEndedMidWayAreRemoved) {
    const TempDir root;
    cut::make_book(root.path() / "quillory.db", "cat");
    std::filesystem::create_directories(root.path() / "backups");
    for (const char* file : {"backups/quillory-2025-03-14.db.partial", "backups/quillory-2025-03-14.db.partial-journal",
                             "quillory.db.take-back-room", "quillory.db.restoring"}) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the store opens. The content does not matter here, as these files are removed and
        // not used.
        std::ofstream(root.path() / file) << "left";
    }
    // Its name is not that of a passing file, so the clearing up has to leave it alone.
    std::ofstream(root.path() / "backups" / "notes.txt") << "the learner's";
    {
        auto store = db::open_word_store(root.path());
        ASSERT_TRUE(store) << store.error();
    }  // closed, so that the book's own log is in it
    // The leftover ".restoring" is not taken for a book, since "quillory.db" is there; the backups
    // folder itself stays.
    EXPECT_EQ(cut::files_of(root.path()), (std::vector<std::string>{"backups", "quillory.db"}));
    EXPECT_EQ(cut::files_of(root.path() / "backups"), (std::vector<std::string>{"notes.txt"}));
}
}  // namespace
}  // namespace quillory::test
