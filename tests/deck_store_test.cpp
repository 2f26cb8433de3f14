// A deck import beside the word book's other users: a restore during it, a book replaced under
// it, and two imports whose take-backs must not meet.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "db/deck_imports.hpp"
#include "decks/deck_platform.hpp"
#include "support/command_harness.hpp"
#include "support/deck_fixtures.hpp"
#include "support/deck_store_cases.hpp"

namespace quillory::test {
namespace {

TEST(DeckImportAndRestore, ARestoreDuringAnImportIsRefusedAndTheImportGoesOn) {
    CommandHarness h;
    TempDir folder;
    {
        auto connection = h.db().lock();
        ASSERT_TRUE(db::back_up_daily(**connection, h.folder(), learning::days_from_civil(2025, 3, 14)));
    }
    const auto package = fx::legacy_package(graded_notes(5000, 1), folder.path());
    std::vector<std::string> refusals;
    h.desktop().on_event([&](const RecordingDesktop::Event& event) {
        if (event.name == "deck-import-progress") {
            refusals.push_back(h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})"));
        }
    });
    EXPECT_EQ(h.call("import_deck", deck_args(package)),
              R"(ok {"topics":1,"added":5000,"duplicates":0,"withHistory":5000,"known":0,"skipped":0,"media":2,"repeated":0})");
    h.desktop().on_event(nullptr);
    ASSERT_EQ(refusals.size(), 3U);
    for (const auto& answer : refusals) {
        EXPECT_EQ(answer, "error " + Json(db::restore_while_importing_text).dump());
    }
    // Once it has ended, the restore is taken.
    EXPECT_EQ(h.call("restore_backup", R"({"file":"quillory-2025-03-14.db"})"), "ok null");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words"), "0");
}

TEST(DeckImportAndRestore, AnImportWhoseBookWasReplacedTakesItselfBack) {
    CommandHarness h;
    TempDir folder;
    ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
    const auto package = fx::legacy_package(graded_notes(5000, 1), folder.path());
    int batches = 0;
    h.desktop().on_event([&](const RecordingDesktop::Event& event) {
        // The book is put back as it was before the import, as a restore that slipped past
        // the import's start would.
        if (event.name == "deck-import-progress" && batches++ == 0) {
            h.reopen([&] {
                std::filesystem::remove(h.folder() / "quillory.db");
                std::filesystem::copy_file(folder.path() / "before.db", h.folder() / "quillory.db");
            });
        }
    });
    h.reopen([&] { std::filesystem::copy_file(h.folder() / "quillory.db", folder.path() / "before.db"); });
    EXPECT_EQ(h.call("import_deck", deck_args(package)), "error " + Json(db::book_replaced_text).dump());
    h.desktop().on_event(nullptr);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(h.scalar("SELECT group_concat(word) FROM words"), "bonjour");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM deck_import_runs"), "0");
}

// An import that could not take itself back leaves its rows noted under its id: the next import
// takes them back before it starts, and its own finish never keeps them.
TEST(DeckImportTakeBack, OneImportsFinishNeverKeepsAnothersRows) {
    CommandHarness h;
    TempDir folder;
    {
        auto connection = h.db().lock();
        auto first = db::begin_deck_import(**connection);
        ASSERT_TRUE(first) << first.error();
        ASSERT_EQ(leave_unfinished_rows(**connection, *first, {db::ImportedWord{{"left", "over", "Earlier"}, false, {}, {}}}), "");
        // An import begun beside it (as a store that failed to take the first back would hold
        // both) keeps only its own rows when it finishes.
        ASSERT_TRUE((*connection)->execute_batch("INSERT INTO deck_import_runs (id) VALUES (7)"));
        auto staged = db::StagedImport::create(folder.path() / "staged.sqlite");
        ASSERT_TRUE(staged) << staged.error();
        ASSERT_TRUE(staged->add({db::ImportedWord{{"kept", "word", "Later"}, false, {}, {}}}));
        auto finished = db::finish_deck_import(**connection, 7, *staged);
        ASSERT_TRUE(finished) << finished.error();
        EXPECT_EQ(*finished, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "staged.sqlite"));
    // The move left its log for the next write to copy into the book, as every write's is.
    EXPECT_EQ(h.scalar("PRAGMA wal_autocheckpoint"), "1000");
    EXPECT_EQ(h.scalar("SELECT group_concat(word, ' ') FROM (SELECT word FROM words ORDER BY id)"), "left kept");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM deck_import_added_words"), "1");
    // The next import starts by taking back the earlier one's leftovers, and only them.
    const auto package = fx::legacy_package(graded_notes(3, 1), folder.path());
    EXPECT_EQ(h.call("import_deck", deck_args(package)),
              R"(ok {"topics":1,"added":3,"duplicates":0,"withHistory":3,"known":0,"skipped":0,"media":2,"repeated":0})");
    EXPECT_EQ(h.scalar("SELECT group_concat(topic, ' ') FROM (SELECT topic FROM topics ORDER BY id)"), "Later Big");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words WHERE word = 'left'"), "0");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM deck_import_added_words"), "0");
    EXPECT_FALSE(std::filesystem::exists(h.folder() / db::take_back_room_file));
}

#ifndef _WIN32
// A copy is named for the process that made it: a dead one's goes at the next start, a live
// one's (this process's, another run's) and anything not named so stay.
TEST(DeckCopies, ADeadRunsCopiesAreRemovedAtStart) {
    const TempDir cache;
    const char* was = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> old_cache = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    std::error_code error;
    const auto copies = quillory::decks::private_copies_folder(error);
    ASSERT_FALSE(error) << error.message();
    // Beyond the largest process id Linux gives.
    const std::string dead = quillory::decks::private_copy_prefix(999999999) + "a1b2c3";
    const std::string mine = quillory::decks::private_copy_prefix(quillory::decks::this_process_id()) + "d4e5f6";
    for (const std::string& name : {dead, mine, std::string("quillory-deck-notours"), std::string("other")}) {
        std::filesystem::create_directories(copies / name);
        std::ofstream(copies / name / "collection.anki21") << "copy";
    }
    quillory::decks::remove_copies_of_dead_runs();
    if (old_cache) {
        setenv("XDG_CACHE_HOME", old_cache->c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(copies)) left.push_back(entry.path().filename().string());
    std::vector<std::string> kept{"other", "quillory-deck-notours", mine};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}
#endif

}  // namespace
}  // namespace quillory::test
