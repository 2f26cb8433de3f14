#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::decks {

struct NoteType {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> fields;  // names, in the note's order
    bool cloze = false;
};

// One review of a card as the collection logged it, in time order.
struct Review {
    std::int64_t at_ms = 0;  // milliseconds since 1970-01-01 UTC
    int ease = 0;            // 1 Again … 4 Easy; 0 a manual reschedule
    int type = 0;            // 0 learning, 1 review, 2 relearning, 3 filtered, 4 manual
};

// A note with its first card (the lowest `ord`): the deck it lives in (a filtered deck's card
// counts in its home deck), whether it is suspended, and that card's reviews.
struct Note {
    std::int64_t id = 0;
    const NoteType* type = nullptr;
    std::string fields;  // U+001F between fields
    std::int64_t deck = 0;
    bool suspended = false;
    std::vector<Review> reviews;
    // How many notes came before this one, and how many notes with a card the collection has.
    std::int64_t position = 0;
    std::int64_t count = 0;
};

// The fields of a note split at U+001F.
std::vector<std::string_view> split_fields(std::string_view fields);

// A collection file from a stranger, opened read-only in SQLite's defensive mode: no triggers,
// no views, no functions from its schema, no extensions, texts at most a few megabytes, and a
// quick check before a row is read. Schema 11 (decks and note types as JSON in `col`) and 18
// (tables of their own) are read; any other is refused.
class Collection {
public:
    static Result<Collection> open(const std::filesystem::path& path);

    [[nodiscard]] std::int64_t schema() const { return schema_; }
    // Deck names as the flashcard program shows them, nested ones joined by "::".
    [[nodiscard]] const std::unordered_map<std::int64_t, std::string>& decks() const { return decks_; }
    [[nodiscard]] const std::unordered_map<std::int64_t, NoteType>& note_types() const { return note_types_; }

    // Reads the cards and the review log, then hands on every note of a known note type that
    // has a card, in the order the notes were made.
    Result<void> for_each_note(const std::function<Result<void>(const Note&)>& on_note);

private:
    explicit Collection(db::Connection connection) : connection_(std::move(connection)) {}
    Result<void> read_schema_11();
    Result<void> read_schema_18();

    db::Connection connection_;
    std::int64_t schema_ = 0;
    std::unordered_map<std::int64_t, std::string> decks_;
    std::unordered_map<std::int64_t, NoteType> note_types_;
};

}  // namespace quillory::decks
