#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// A deck import goes to the store a batch at a time, each in its own short transaction, so the
// store's lock is never held longer than one batch. What every batch adds is noted in tables of
// ours until the import finishes; an import that fails, is cancelled or is cut short by a crash
// is taken back whole, at once or when the store next opens.
Result<void> create_deck_import_tables(Connection& connection);

// Adds the words with their topics (created switched off), memories, grade logs and known
// marks in one transaction; answers how many topics it created.
Result<std::int64_t> add_deck_batch(Connection& connection, const std::vector<ImportedWord>& words);
// Keeps every batch added since the last finish or take-back.
Result<void> finish_deck_import(Connection& connection);
// Removes the words every unfinished batch added, with their memories and logs, and the
// topics those batches created that hold no other word.
Result<void> undo_unfinished_deck_import(Connection& connection);

// "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's CURRENT_TIMESTAMP writes it.
std::string utc_timestamp(std::int64_t seconds);

}  // namespace quillory::db
