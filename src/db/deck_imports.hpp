#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/word_lists.hpp"
#include "learning/memory_model.hpp"

namespace quillory::db {

// A word's memory after a grade of its history, with that grade's moment.
struct ImportedMemory : learning::WordState {
    std::int64_t last_at = 0;  // seconds since 1970-01-01 UTC
};

// One grade of a word's history, with the memory the word had before it (none before the
// first), as the grade log keeps it.
struct ImportedGrade {
    std::int64_t grade = 0;
    std::int64_t at = 0;  // seconds since 1970-01-01 UTC
    std::int64_t day = 0;
    std::optional<std::int64_t> elapsed_days;
    std::optional<ImportedMemory> before;
};

struct ImportedWord {
    NewWord word;
    bool known = false;
    std::optional<ImportedMemory> memory;
    std::vector<ImportedGrade> grades;
};

// A deck import writes its rows outside the book until its very end: into a staged file of its
// own (StagedImport), a batch at a time, so that a cancel or a failure while the deck is read
// and written drops that file and leaves the book untouched. The finish moves every staged row
// into the book in one transaction, which an interrupt rolls back whole; the book is held only
// for that move. Every import has a row of its own in a table of ours from its start to its
// end: a restore waits for it, and a book put in its place by a restore does not know it.
//
// The take-back tables name, under an import's id, rows that went into the book before that
// import ended, as earlier versions wrote them batch by batch. Whatever they hold was left by an
// import cut short by a crash: it is taken back when the store next opens or before the next
// import begins, and one import's finish never keeps another's rows.
//
// A take-back, and forgetting an import that failed, needs room for its journal like any write.
// So the import keeps that room from its start: a file of take_back_room_bytes beside the book,
// removed just before a take-back (or at the finish). When the whole take-back still finds no
// room, it goes in small steps, each its own transaction whose journal fits the freed room and is
// gone before the next; a step cut short leaves the rest noted, to be taken back at the next start.
inline constexpr const char* take_back_room_file = "quillory.db.take-back-room";
inline constexpr std::uintmax_t take_back_room_bytes = std::uintmax_t{8} << 20;

using DeckImportId = std::int64_t;

// Brings the import tables to their shape and takes back whatever a crash left (no import runs
// while the store opens). A take-back that cannot run then leaves the book open as it is, the
// leftovers still noted for the next start or the next import.
Result<void> create_deck_import_tables(Connection& connection);

// Takes back what any earlier import left, keeps the room for this one's take-back, and answers
// the new import's id.
Result<DeckImportId> begin_deck_import(Connection& connection);
// Whether an import has begun and neither finished nor been taken back.
Result<bool> deck_import_under_way(Connection& connection);

// Refused when the store no longer knows the import (it was replaced by a backup since the
// import began).
Result<void> check_deck_import(Connection& connection, DeckImportId import);

// An import's rows before they reach the book: a file of its own, made new and written without
// a journal or a wait for the disk (a crash leaves a file, never a row in the book, and the
// file lives where the next start removes a dead run's files). Removed when dropped.
class StagedImport {
public:
    // `file` must not exist yet.
    static Result<StagedImport> create(const std::filesystem::path& file);
    // Adds the words with their topics, memories, grade logs and known marks, in one
    // transaction of the staged file; the book is not touched. Refused once the rows were moved.
    Result<void> add(const std::vector<ImportedWord>& words);

    StagedImport(StagedImport&&) noexcept;
    StagedImport& operator=(StagedImport&&) = delete;
    StagedImport(const StagedImport&) = delete;
    StagedImport& operator=(const StagedImport&) = delete;
    ~StagedImport();

private:
    friend Result<std::int64_t> finish_deck_import(Connection&, DeckImportId, StagedImport&, const std::atomic<bool>*);
    StagedImport(Connection connection, std::filesystem::path file);
    Result<void> add_rows(const std::vector<ImportedWord>& words);

    std::optional<Connection> connection_;
    std::filesystem::path file_;
    std::int64_t words_ = 0;
    std::unordered_set<std::string> topics_;
};

// Moves every staged row into the book in one transaction (topics created switched off, then
// the words in the order they were staged, their memories, logs and known marks) and forgets the
// import; answers how many topics it created. `cancel`, when given, is looked at throughout the
// move: a cancel rolls it back whole and the book stays as it was. Refused, with nothing moved,
// when the store no longer knows the import. Either way `staged` takes no more rows; its file
// goes when it is dropped.
Result<std::int64_t> finish_deck_import(Connection& connection, DeckImportId import, StagedImport& staged,
                                        const std::atomic<bool>* cancel = nullptr);
// Forgets the import, taking back whatever rows of it the take-back tables name, with their
// memories and logs, and the topics they created that hold no other word.
Result<void> undo_deck_import(Connection& connection, DeckImportId import);

// The text of an import whose book was replaced while it ran.
inline constexpr const char* book_replaced_text =
    "The word book was replaced by a backup during the import; nothing was imported";

// "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's CURRENT_TIMESTAMP writes it.
std::string utc_timestamp(std::int64_t seconds);

}  // namespace quillory::db
