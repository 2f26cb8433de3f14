#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "decks/deck_archive.hpp"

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
    // How many notes came before this one, and how many notes the collection has.
    std::int64_t position = 0;
    std::int64_t count = 0;
};

// The fields of a note split at U+001F.
std::vector<std::string_view> split_fields(std::string_view fields);

// A collection file from a stranger, opened read-only in SQLite's defensive mode: no triggers,
// no views, no virtual tables or computed columns, no functions from its schema, no extensions,
// texts at most a few megabytes, its notes, cards and reviews counted against the limits and a
// quick check made before a row is read. Schemas 11 to 18 are read, decks and note types taken
// from the JSON in `col` (up to 14) or from tables of their own (15 on); any other is refused.
// `cancel`, when given, is looked at all through, inside SQLite's own work too.
class Collection {
public:
    static Result<Collection> open(const std::filesystem::path& path, const Limits& limits = {},
                                   const std::atomic<bool>* cancel = nullptr);

    [[nodiscard]] std::int64_t schema() const { return schema_; }
    // Deck names as the flashcard program shows them, nested ones joined by "::".
    [[nodiscard]] const std::unordered_map<std::int64_t, std::string>& decks() const { return decks_; }
    [[nodiscard]] const std::unordered_map<std::int64_t, NoteType>& note_types() const { return note_types_; }

    // Hands on every note of a known note type that has a card, in the order the notes were
    // made, with its first card and that card's reviews. Notes, cards and reviews are read as
    // three reads in note order walked side by side, so only one note is held at a time.
    Result<void> for_each_note(const std::function<Result<void>(const Note&)>& on_note);

private:
    Collection(db::Connection connection, const Limits& limits, const std::atomic<bool>* cancel)
        : connection_(std::move(connection)), read_bytes_left_(limits.read_bytes), cancel_(cancel) {}
    Result<void> check_tables(const Limits& limits);
    Result<void> read_schema_11();
    Result<void> read_schema_15();
    // Counts text handed over against the bound on what the collection may give in all.
    Result<void> spend(std::size_t bytes);
    [[nodiscard]] Error failure(const std::string& sqlite_text) const;
    // A value of a row that cannot be read is the file's fault (or the cancel's).
    [[nodiscard]] Result<void> from_file(Result<void> read) const;
    Result<void> each(const char* sql, const std::function<Result<void>(const db::Statement&)>& on_row);

    db::Connection connection_;
    std::int64_t schema_ = 0;
    std::int64_t notes_ = 0;
    std::uint64_t read_bytes_left_ = 0;
    std::uint64_t read_bytes_bound_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    std::unordered_map<std::int64_t, std::string> decks_;
    std::unordered_map<std::int64_t, NoteType> note_types_;
};

}  // namespace quillory::decks
