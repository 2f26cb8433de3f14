#pragma once

#include <cstdint>
#include <filesystem>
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
// store's lock is never held longer than one batch. Every import has a row of its own in a table
// of ours, and what each of its batches adds is noted there under its id until it finishes; an
// import that fails, is cancelled or is cut short by a crash is taken back whole, at once or
// when the store next opens, and one import's finish never keeps another's rows.
//
// A take-back needs room for its journal like any write. So the import keeps that room from its
// start: a file of take_back_room_bytes beside the book, removed just before a take-back (or
// at the finish). When the whole take-back still finds no room, it goes in small steps, each its
// own transaction whose journal fits the freed room and is gone before the next; a step cut
// short leaves the rest noted, to be taken back at the next start.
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

// Adds the words with their topics (created switched off), memories, grade logs and known
// marks in one transaction; answers how many topics it created. Refused when the store no
// longer knows the import (it was replaced by a backup since the import began).
Result<std::int64_t> add_deck_batch(Connection& connection, DeckImportId import, const std::vector<ImportedWord>& words);
// Keeps every batch of that import.
Result<void> finish_deck_import(Connection& connection, DeckImportId import);
// Removes the words that import's batches added, with their memories and logs, and the topics
// they created that hold no other word.
Result<void> undo_deck_import(Connection& connection, DeckImportId import);

// The text of an import whose book was replaced while it ran.
inline constexpr const char* book_replaced_text =
    "The word book was replaced by a backup during the import; nothing was imported";

// "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's CURRENT_TIMESTAMP writes it.
std::string utc_timestamp(std::int64_t seconds);

}  // namespace quillory::db
