#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/json_writer.hpp"
#include "core/reminder_texts.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"

namespace quillory::db {

// Tables of spaced repetition, made after the other learning tables: each graded word's memory,
// the log of grades with the memory before each (for undo, and to fit the model to the learner
// later), and the review preferences. A deleted word leaves nothing behind.
// Whether opening the file moves our tables to a newer shape (a grade log from before its ids
// were kept, a book from before it held the model's weights), which a copy of the book as it
// was must come before.
Result<bool> review_tables_rewritten(Connection& connection);
Result<void> create_review_tables(Connection& connection);

// A graded word's memory as stored. Days are learning days (days since 1970-01-01 of the
// local date, the day starting at 04:00).
struct WordMemory : learning::WordState {
    std::int64_t word_id = 0;
};

struct Graded {
    WordMemory memory;
    std::int64_t log_id = 0;  // the grade's line in the log, for taking exactly it back
};

// Grades a word on learning day `today` with the stored desired retention, in one transaction.
// Fails with "There is no word with id N" for an unknown word.
Result<Graded> grade_word(Connection& connection, std::int64_t word_id, learning::Grade grade, std::int64_t today);

// One grade as a confirmation names it: its line in the log and its word. Log ids are never
// given out twice, so a grade taken back or forgotten with its word is never mistaken for another.
struct GradeRef {
    std::int64_t log_id = 0;
    std::int64_t word_id = 0;
};

using quillory::grade_already_taken_back;

// Takes back the latest grade of all, or the named grade while it is still the latest of its
// word (refused with grade_already_taken_back otherwise); the word's memory is then exactly as
// before it (a first grade taken back leaves the word new). The word whose grade went, or
// nothing when there was none to take back.
Result<std::optional<std::int64_t>> undo_grade(Connection& connection, std::optional<GradeRef> named = {});

Result<std::optional<WordMemory>> word_memory(Connection& connection, std::int64_t word_id);
// The topic's graded words, ascending id.
Result<std::vector<WordMemory>> topic_memories(Connection& connection, std::int64_t topic_id);

// The reminder's word with spaced repetition on, among the unknown words of active topics: the
// due word least likely recalled, else a word never graded at random, else the graded word
// least likely recalled. Nothing when there is no word to show.
Result<std::optional<Word>> draw_review_word(Connection& connection, std::int64_t today);

struct ReviewProgress {
    std::int64_t due = 0;  // graded, unknown words of active topics due today or earlier
    std::int64_t graded_today = 0;
    std::optional<double> recall;                 // mean retrievability now of graded words
    std::vector<std::pair<std::int64_t, std::int64_t>> forecast;  // (day, words falling due), today first
};
Result<ReviewProgress> read_review_progress(Connection& connection, std::int64_t today);
// Due words of each topic (graded, not known, due today or earlier), by topic id.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> due_by_topic(Connection& connection, std::int64_t today);

// One word's memory as the pages read it: due as a date, retrievability on `today` when given.
void write_json(JsonWriter& out, const WordMemory& memory, std::optional<std::int64_t> today,
                const learning::Weights& weights = learning::default_weights);

}  // namespace quillory::db
