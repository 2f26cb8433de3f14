// Opening the store, its schema and the strict row readers, on a real file.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/operations.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// The test makes neither "nested" nor the folder inside it, so opening the store has to create
// both levels before it can place quillory.db there. The settings row read afterwards was not
// written by the test either: 60 minutes and inactive are the values opening puts in.
TEST(WordStore, FirstStartCreatesFolderFileTablesAndSeedRow) {
    const TempDir root;
    const auto folder = root.path() / "nested" / "com.quillory.desktop";
    auto store = db::open_word_store(folder);
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE(std::filesystem::exists(folder / "quillory.db"));

    // The lock is kept in a variable because the connection is reached through it; being declared
    // after the store, it is released before the store is destroyed.
    auto connection = (*store)->lock();
    auto settings = db::read_settings(**connection);
    ASSERT_TRUE(settings);
    EXPECT_EQ(json_text(*settings), R"({"id":1,"interval_minutes":60,"is_active":false})");
}

// The order comes from the rowid of sqlite_master, which follows creation, so a table, index or
// trigger added to the schema must be entered here at the place where it is made, not at the end
// by habit. Names starting with sqlite_ are left out because SQLite makes those itself, such as
// the sequence table behind AUTOINCREMENT and the index behind UNIQUE.
TEST(WordStore, SchemaIsTheThreeTablesWithTheirDeclarationsThenTheLearningTables) {
    CommandHarness h;
    // In the order made: the word book's own first, so a file of an older version is only added to.
    EXPECT_EQ(h.scalar("SELECT group_concat(type || ' ' || name, ',') FROM (SELECT type, name FROM sqlite_master "
                       "WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid)"),
              "table words,table topics,table settings,table known_words,trigger forget_known_word,"
              "table reminder_log,index reminder_log_by_time,table preferences,table interface_preferences,"
              "table word_memory,index word_memory_by_due,table grade_log,index grade_log_by_word,"
              "index grade_log_by_day,trigger forget_word_memory,table review_preferences,table schema_version,"
              "table memory_weights,table relearning_preferences,table relearning,index relearning_by_due,"
              "trigger forget_relearning,table topic_languages,trigger forget_topic_language,table speech_preferences,"
              "table deck_import_runs,table deck_import_added_words,table deck_import_added_topics,"
              // Keeping in step, last: its triggers watch the tables before it.
              "table sync_computer,table sync_recording,table sync_clock,table sync_outbox,table sync_out,"
              "table sync_topic_ids,index sync_topic_ids_by_local,table sync_computers,table sync_word_ids,"
              "index sync_word_ids_by_local,table sync_registers,index sync_words_by_topic,index sync_topics_by_name,"
              "table sync_grades,index sync_grades_by_word,index sync_grades_by_local,table sync_undos,"
              "trigger sync_word_added,"
              "trigger sync_word_edited,trigger sync_word_deleted,trigger sync_word_known,trigger sync_word_unknown,"
              "trigger sync_topic_added,trigger sync_topic_edited,trigger sync_topic_deleted,trigger sync_language_set,"
              "trigger sync_language_changed,trigger sync_language_cleared,trigger sync_grade_added,"
              "trigger sync_grade_taken_back,trigger sync_review_preferences_set,trigger sync_review_preferences_changed,"
              "trigger sync_relearning_set,trigger sync_relearning_changed,trigger sync_weights_set,"
              "trigger sync_weights_changed,trigger sync_weights_cleared");
    // SQLite keeps the text of a CREATE TABLE as it was written, line breaks and indentation
    // included, so merely reformatting that statement fails this comparison.
    EXPECT_EQ(h.scalar("SELECT sql FROM sqlite_master WHERE name = 'topics'"),
              "CREATE TABLE topics (\n    id INTEGER PRIMARY KEY AUTOINCREMENT,\n    topic TEXT UNIQUE,\n"
              "    is_active BOOLEAN DEFAULT 0\n)");
    // A write-ahead log, so that readers go on while another program writes.
    EXPECT_EQ(h.scalar("PRAGMA journal_mode"), "wal");
}

// Three openings of one folder: the first stores 15 and true, the second finds them and then
// deletes the row, the third finds no row and gets the starting values. The inner braces matter,
// since each block's lock and store are gone before the next opening.
TEST(WordStore, LaterStartsKeepDataAndRestoreAMissingSettingsRow) {
    const TempDir root;
    {
        auto store = db::open_word_store(root.path());
        ASSERT_TRUE(store);
        auto c = (*store)->lock();
        ASSERT_TRUE(db::update_settings(**c, 15, true));
    }
    {
        auto store = db::open_word_store(root.path());
        ASSERT_TRUE(store);
        auto c = (*store)->lock();
        EXPECT_EQ(json_text(*db::read_settings(**c)), R"({"id":1,"interval_minutes":15,"is_active":true})");
        // Reading does not bring the row back: with the store already open, a missing row is an
        // error, and the next opening is what restores it.
        ASSERT_TRUE((*c)->execute_batch("DELETE FROM settings"));
        auto missing = db::read_settings(**c);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), "Query returned no rows");
    }
    auto store = db::open_word_store(root.path());
    ASSERT_TRUE(store);
    auto c = (*store)->lock();
    // 60 and false rather than the earlier 15 and true: the deleted row's values are lost, and a
    // row with the starting values takes its place.
    EXPECT_EQ(json_text(*db::read_settings(**c)), R"({"id":1,"interval_minutes":60,"is_active":false})");
}

// A full disk, as SQLite meets one: the file may not grow by a page.
TEST(WordStore, AWordThatCannotBeStoredLeavesNoNewTopicBehind) {
    CommandHarness h;
    h.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    // The limit equals the present page count, so the file can still reuse space inside its pages
    // but cannot grow. SQLite holds this limit per connection and does not write it into the file,
    // so it has to be set on the connection that add_word writes through.
    h.sql("PRAGMA max_page_count = " + h.scalar("PRAGMA page_count"));
    // 60,000 bytes stay under the 65,536 a meaning may have, so the refusal comes from the full
    // file and not from the length check. With pages of 4,096 bytes the text would need about 15
    // of them.
    const std::string long_meaning(60000, 'm');  // needs pages the file cannot get
    EXPECT_EQ(h.call("add_word", Json({{"word", "Hund"}, {"meaning", long_meaning}, {"topic", "German"}}).dump()),
              R"(error "database or disk is full")");
    // "German" did not exist before the call, so a topic stored apart from its word would show
    // here as a second name.
    EXPECT_EQ(h.scalar("SELECT group_concat(topic) FROM topics"), "French");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words"), "1");
    // Repeating the same call with room to grow shows that the failed one left the connection
    // ready for another write.
    h.sql("PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(h.call("add_word", Json({{"word", "Hund"}, {"meaning", long_meaning}, {"topic", "German"}}).dump()), "ok null");
}

TEST(WordStore, AWordMeaningOrTopicOverItsBoundIsRefusedBeforeTheStore) {
    CommandHarness h;
    h.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    const std::string id = h.scalar("SELECT id FROM words");
    // The pair sits on both sides of the bound: 65,536 bytes pass and 65,537 are refused. An x is
    // one byte in UTF-8, so the string's length is its size in bytes.
    const std::string at_most(65536, 'x');
    const std::string over(65537, 'x');
    struct Case {
        std::string command;
        Json args;
        std::string answer;
    };
    const Case cases[] = {
        {"add_word", {{"word", over}, {"meaning", "m"}, {"topic", "t"}}, R"(error "The word is too long: at most 65,536 bytes")"},
        {"add_word", {{"word", "w"}, {"meaning", over}, {"topic", "t"}}, R"(error "The meaning is too long: at most 65,536 bytes")"},
        {"add_word", {{"word", "w"}, {"meaning", "m"}, {"topic", over}}, R"(error "The topic is too long: at most 65,536 bytes")"},
        {"update_word", {{"id", std::stoll(id)}, {"word", over}, {"meaning", "m"}}, R"(error "The word is too long: at most 65,536 bytes")"},
        {"update_word", {{"id", std::stoll(id)}, {"word", "w"}, {"meaning", over}}, R"(error "The meaning is too long: at most 65,536 bytes")"},
        {"add_word", {{"word", at_most}, {"meaning", at_most}, {"topic", at_most}}, "ok null"},
        {"update_word", {{"id", std::stoll(id)}, {"word", at_most}, {"meaning", at_most}}, "ok null"},
    };
    // The arguments can run past 65,000 bytes, so a failure prints just their first 40.
    for (const Case& c : cases) EXPECT_EQ(h.call(c.command, c.args.dump()), c.answer) << c.command << " " << c.args.dump().substr(0, 40);
    // "chat" and the one add at the bound make two; the three refused adds left nothing, and the
    // updates add no row. The topics are likewise French and the one of 65,536 bytes, without the
    // "t" that two refused adds named.
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words"), "2");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM topics"), "2");
}

TEST(WordStore, OpeningFailsWithATextForFilesAndFoldersItCannotUse) {
    const TempDir root;
    {
        // The block closes the stream, so the 4,096 bytes are in the file before the store opens
        // it. They lack the header an SQLite file starts with.
        std::ofstream junk(root.path() / "quillory.db", std::ios::binary);
        junk << std::string(4096, 'x');
    }
    auto not_a_database = db::open_word_store(root.path());
    ASSERT_FALSE(not_a_database);
    EXPECT_EQ(not_a_database.error(), "file is not a database");

    // A path below a regular file cannot become a folder, so creating it fails. The temporary
    // stream closes at the end of its statement, which leaves the file in place for the next line.
    std::ofstream(root.path() / "plain-file") << "x";
    auto blocked = db::open_word_store(root.path() / "plain-file" / "sub");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find("cannot create the data folder"), std::string::npos) << blocked.error();

    // The explicit length 3 keeps the zero byte inside the name. Without it the string would end
    // at "a", a folder name that can be used.
    auto with_nul = db::open_word_store(root.path() / std::string("a\0b", 3));
    EXPECT_FALSE(with_nul);
}

// One damaged value and the exact answer expected for it: the SQL in damage runs first, then the
// command with its args. The name becomes part of the test's name, so it must be unique and made
// of characters GoogleTest accepts there.
struct BadRow {
    const char* name;
    const char* damage;
    const char* command;
    const char* args;
    const char* answer;
};

class StrictReaders : public ::testing::TestWithParam<BadRow> {};

// A value of the wrong storage class anywhere fails the whole query with a text.
TEST_P(StrictReaders, FailTheQueryWithAText) {
    // Each row gets a harness of its own, and the word is stored properly before the damage, so
    // the damaged column is the only thing the reader can object to.
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})"), "ok null");
    h.sql(GetParam().damage);
    EXPECT_EQ(h.call(GetParam().command, GetParam().args), GetParam().answer);
}

// topicId 1 is the topic "pets": the ids of a fresh AUTOINCREMENT table start at 1.
constexpr const char* pets = R"({"params":{"topicId":1,"sortField":"word","sortDirection":"asc"}})";

INSTANTIATE_TEST_SUITE_P(
    Rows, StrictReaders,
    ::testing::Values(
        BadRow{"NullCreatedAt", "UPDATE words SET created_at = NULL", "get_words", pets,
               "error \"Invalid column type Null at index: 6, name: created_at\""},
        BadRow{"BlobMeaning", "UPDATE words SET meaning = x'00ff'", "get_words", pets,
               "error \"Invalid column type Blob at index: 2, name: meaning\""},
        BadRow{"TextCount", "UPDATE words SET times_shown = 'many'", "get_words", pets,
               "error \"Invalid column type Text at index: 4, name: times_shown\""},
        BadRow{"IntegerLastShown", "UPDATE words SET last_shown = 5", "get_words", pets,
               "error \"Invalid column type Integer at index: 5, name: last_shown\""},
        BadRow{"BrokenUtf8", "UPDATE words SET meaning = CAST(x'ff' AS TEXT)", "get_words", pets,
               "error \"Invalid UTF-8 text in column 2\""},
        BadRow{"RealFlag", "UPDATE topics SET is_active = 0.5", "get_topics", "{}",
               "error \"Invalid column type Real at index: 2, name: is_active\""},
        BadRow{"NullInterval", "UPDATE settings SET interval_minutes = NULL", "get_settings", "{}",
               "error \"Invalid column type Null at index: 1, name: interval_minutes\""}),
    [](const auto& param_info) { return param_info.param.name; });

// Another program inside BEGIN EXCLUSIVE (as `sqlite3` leaves it): every read a page makes is
// still served, within the second a page may wait, and every write answers what the learner can
// do, at once and changing nothing. The times are printed, never asserted.
TEST(WordStore, AHeldBookStillReadsAndEveryWriteSaysAnotherProgramHasIt) {
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})"), "ok null");
    EXPECT_EQ(h.call("is_word_book_held"), "ok false");
    sqlite3* other = nullptr;
    // sqlite3_open expects the file name in UTF-8, which a path's native form is not on Windows.
    ASSERT_EQ(sqlite3_open(path_to_utf8(h.folder() / "quillory.db").c_str(), &other), SQLITE_OK);
    // In write-ahead mode an exclusive transaction shuts out other writers but not readers. The
    // uncommitted 'held' is there to show which state the reads see.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE words SET meaning = 'held'", nullptr, nullptr, nullptr),
              SQLITE_OK);

    const std::string held = R"(error "Another program is using the word book; nothing was changed. Try again in a moment.")";
    const std::string params = R"({"topicId":1,"sortField":"word","sortDirection":"asc"})";
    // The loop tells the calls apart by name: "get_" marks a read, is_word_book_held has its own
    // answer, and anything else is expected to be refused. A reading command added here under
    // another prefix would be judged as a write.
    const std::pair<const char*, std::string> calls[] = {
        {"get_topics", "{}"},
        {"get_settings", "{}"},
        {"get_words_page", R"({"params":)" + params + R"(,"offset":0,"limit":50})"},
        {"get_word_position", R"({"params":)" + params + R"(,"id":1})"},
        {"get_known_words", R"({"topicId":1})"},
        {"get_preferences", "{}"},
        {"get_language", "{}"},
        {"get_progress", "{}"},
        {"get_word_memory", R"({"topicId":1})"},
        {"get_topic_languages", "{}"},
        {"get_word_book_state", "{}"},
        {"is_word_book_held", "{}"},
        {"add_word", R"({"word":"chien","meaning":"dog","topic":"French"})"},
        {"update_word", R"({"id":1,"word":"chat","meaning":"Katze","topic":"French"})"},
        {"delete_word", R"({"id":1})"},
        {"toggle_topic", R"({"topic":"French"})"},
        {"update_settings", R"({"intervalMinutes":5,"isActive":true})"},
        {"set_word_known", R"({"id":1,"known":true})"},
        {"grade_word", R"({"id":1,"grade":"good"})"},
        {"rename_topic", R"({"id":1,"name":"Français"})"},
    };
    for (const auto& [command, args] : calls) {
        const auto began = std::chrono::steady_clock::now();
        const std::string answer = h.call(command, args);
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began);
        std::printf("held book: %-20s %7.1f ms  %.60s\n", command, took.count(), answer.c_str());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool reads = std::string_view(command).rfind("get_", 0) == 0;
        if (reads) {
            // What was stored before the hold, not the holder's change it has not committed.
            EXPECT_EQ(answer.rfind("ok ", 0), 0U) << command << ": " << answer;
        } else if (std::string_view(command) == "is_word_book_held") {
            EXPECT_EQ(answer, "ok true");
        } else {
            EXPECT_EQ(answer, held) << command;
        }
    }
    // The loop checks only that reads begin with "ok "; this one looks at the content. "cat" means
    // that neither the holder's 'held' nor the "Katze" of the refused update_word reached the
    // page.
    EXPECT_NE(h.call("get_words_page", R"({"params":)" + params + R"(,"offset":0,"limit":50})").find(R"("meaning":"cat")"), std::string::npos);

    // Rolling back discards 'held' and gives up the write lock, so the same add that was refused
    // in the loop now succeeds.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(h.call("is_word_book_held"), "ok false");
    EXPECT_EQ(h.call("add_word", R"({"word":"chien","meaning":"dog","topic":"French"})"), "ok null");
    // "chien" appears once, from the add after the release: the refused one was not kept to be
    // carried out later.
    EXPECT_EQ(h.scalar("SELECT group_concat(word || '=' || meaning) FROM words"), "chat=cat,chien=dog");
}

}  // namespace
}  // namespace quillory::test
