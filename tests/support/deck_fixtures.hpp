#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Flashcard packages made by the tests: a collection of the older schema written with SQL as
// the flashcard program lays it out, the current schema made from it, and the zip around them.
namespace quillory::test::decks {

struct Deck {
    std::int64_t id = 0;
    std::string name;  // nested names joined by "::"
    bool filtered = false;
};

struct NoteType {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> fields;
    bool cloze = false;
};

struct Card {
    std::int64_t id = 0;
    std::int64_t ord = 0;
    std::int64_t deck = 0;
    std::int64_t home = 0;  // the home deck while the card sits in a filtered one
    std::int64_t queue = 0;  // -1 suspended
};

struct Note {
    std::int64_t id = 0;
    std::int64_t type = 0;
    std::vector<std::string> fields;
    std::vector<Card> cards;
};

struct Review {
    std::int64_t at_ms = 0;
    std::int64_t card = 0;
    int ease = 3;
    int type = 1;
};

struct Collection {
    std::vector<Deck> decks;
    std::vector<NoteType> types;
    std::vector<Note> notes;
    std::vector<Review> reviews;
};

// Schema 11: decks and note types as JSON in `col`.
void write_schema_11(const Collection& collection, const std::filesystem::path& file);
// The same collection moved to schema 18: decks, note types and fields in tables of their own.
void convert_to_schema_18(const std::filesystem::path& file);
// The same collection moved to `version` (14 to 18) as the flashcard program's upgrades leave
// it: 14 adds tables of deck options, settings and tags beside the JSON in `col`; 15 moves
// decks, note types and fields into tables; 17 remakes the tags, 18 the deletions' log. Every
// table's names are declared `COLLATE unicase`.
void convert_to_schema(const std::filesystem::path& file, int version);

std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);
std::string zstd_packed(const std::string& bytes);

struct Entry {
    std::string name;
    std::string bytes;
    bool stored = false;  // kept as it is rather than deflated
};
void write_zip(const std::filesystem::path& file, const std::vector<Entry>& entries);

// A package as older versions export it: collection.anki21 and a JSON media map.
std::filesystem::path legacy_package(const Collection& collection, const std::filesystem::path& folder,
                                     const std::string& name = "legacy.apkg");
// A package as current versions export it: collection.anki21b (schema 18, Zstandard), the
// stub collection.anki2 beside it, `meta` and a media map.
std::filesystem::path current_package(const Collection& collection, const std::filesystem::path& folder,
                                      const std::string& name = "current.apkg");

// A few hundred milliseconds past midnight UTC of `day` (days since 1970-01-01), plus `seconds`.
inline std::int64_t moment_ms(std::int64_t day, std::int64_t seconds) { return (day * 86400 + seconds) * 1000 + 250; }

}  // namespace quillory::test::decks
