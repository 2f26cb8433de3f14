/*
 * Reads a flashcard collection, an SQLite file, and hands its notes to a callback. Opening
 * restricts the connection, checks the file, refuses unexpected schemas, then fills the deck and
 * note type maps by one of two routes, chosen by the schema number. Walking the notes depends on
 * those maps: it gathers first cards, then their reviews, and finally streams notes in id order,
 * merging in the sorted reviews. Every query runs through one helper that words SQLite's errors
 * for the learner, so callers pass its errors on unchanged.
 */
#include "decks/collection.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include <sqlite3.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "decks/deck_archive.hpp"

namespace quillory::decks {
namespace {

// Longest text or blob a row may hand over: note-type JSON of a large collection is well
// below it, a planted one of a gigabyte far above.
constexpr int longest_value = 16 * 1024 * 1024;
constexpr char field_separator = '\x1f';

// The card that speaks for a note while cards are scanned. `card` and `ord` are kept so later rows
// can be compared with it; `deck` already holds the home deck for a card in a filtered deck.
struct FirstCard {
    std::int64_t card = 0;
    std::int64_t ord = 0;
    std::int64_t deck = 0;
    bool suspended = false;
};

// A review tagged with its note id, so that one sorted vector can serve all notes instead of a
// container for each.
struct KeyedReview {
    std::int64_t note = 0;
    Review review;
};

// SQLite's complaints about the file, in the words the learner reads.
Error damaged_by(const std::string& sqlite_text) {
    // The error is known here only by its text, so it is matched against SQLite's standard message
    // for each code. Any other text, including one from a row callback, falls through to the last
    // line and is appended as it is.
    if (sqlite_text == sqlite3_errstr(SQLITE_NOTADB)) return fail(std::string(damaged) + "its collection is not a database");
    if (sqlite_text == sqlite3_errstr(SQLITE_TOOBIG)) return fail(std::string(damaged) + "a text in it is too long");
    if (sqlite_text == sqlite3_errstr(SQLITE_CORRUPT)) return fail(std::string(damaged) + "its collection is corrupt");
    return fail(std::string(damaged) + sqlite_text);
}

template <class T>
Result<T> damaged_if(Result<T> result) {
    if (result) return result;
    return damaged_by(result.error());
}

// Runs `sql` and calls `on_row` for its rows. A failure to prepare, to step or from the callback
// itself comes back reworded by damaged_by, so a callback whose own error must survive has to keep
// it elsewhere, as for_each_note does.
Result<void> each(db::Connection& connection, const char* sql,
                  const std::function<Result<void>(const db::Statement&)>& on_row) {
    auto statement = connection.prepare(sql);
    if (!statement) return damaged_by(statement.error());
    auto done = db::each_row(*statement, on_row);
    if (!done) return damaged_by(done.error());
    return {};
}

// Reads integer columns 0.. of a row into the given places.
template <class... Places>
Result<void> integers(const db::Statement& row, Places*... places) {
    // The fold below calls `one` left to right, so the order of the pointers must match the order
    // of the selected columns. After the first failure the remaining places keep their old values.
    int column = 0;
    Result<void> read;
    const auto one = [&](auto* place) {
        if (!read) return;
        auto value = row.integer(column++);
        if (!value) {
            read = std::move(value).take_error();
            return;
        }
        *place = static_cast<std::remove_pointer_t<decltype(place)>>(*value);
    };
    (one(places), ...);
    return read;
}

// Accepts a number only if it fills the whole text: "12" gives 12, while "12a", an empty text or a
// value beyond 64 bits gives nothing.
std::optional<std::int64_t> number_in(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Newer schemas separate nested deck names with U+001F; this turns "A", U+001F, "B" into "A::B",
// the form schema 11 names are passed on in.
std::string human_deck_name(std::string name) {
    std::string out;
    out.reserve(name.size() + 8);
    for (const char c : name) {
        if (c == field_separator) {
            out.append("::");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The first varint of field 1 in a protobuf message given as hex: a note type's kind.
std::int64_t protobuf_field_one(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    // SQLite's hex() writes upper-case digits, so lower-case ones are not handled; any other
    // character counts as 0.
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    std::size_t at = 0;
    // Seven bits per byte, lowest group first, until a byte without its high bit. Bytes AC 02 give
    // 0x2C + (2 << 7) = 300. Running out of bytes, or ten bytes without an end, gives nothing.
    const auto varint = [&]() -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
            const std::uint8_t byte = bytes[at++];
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    };
    while (at < bytes.size()) {
        const auto tag = varint();
        if (!tag) return 0;
        // The low three bits of a tag tell how the value is stored, the rest is the field number.
        // For "0801" the tag 8 means wire 0 and field 1, and the next varint, 1, is the answer.
        const auto wire = *tag & 7;
        const auto field = *tag >> 3;
        if (wire == 0) {
            const auto value = varint();
            if (!value) return 0;
            if (field == 1) return static_cast<std::int64_t>(*value);
        } else if (wire == 2) {
            const auto length = varint();
            // Compared with what is left rather than added to `at` first, so a huge length cannot
            // wrap around. `at` never exceeds the size here, since varint stops at the end.
            if (!length || *length > bytes.size() - at) return 0;
            at += static_cast<std::size_t>(*length);
        } else if (wire == 1) {
            // This may step past the end; the loop condition then finishes the walk and the result
            // is 0.
            at += 8;
        } else if (wire == 5) {
            at += 4;
        } else {
            return 0;
        }
    }
    // A message without field 1 counts as 0, as does one that breaks off, so such a note type is
    // not taken for cloze.
    return 0;
}

}  // namespace

// The parts are views into `fields`, so the text must outlive them. There is always one part more
// than separators: an empty text gives one empty part, and two separators in a row give an empty
// part between them.
std::vector<std::string_view> split_fields(std::string_view fields) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = fields.find(field_separator, start);
        parts.push_back(fields.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

Result<Collection> Collection::open(const std::filesystem::path& path) {
    auto connection = db::Connection::open(path_to_utf8(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!connection) return damaged_by(connection.error());
    sqlite3* handle = connection->handle();
    // A stranger's file: nothing in its schema may run, nothing may be loaded or attached.
    for (const int option : {SQLITE_DBCONFIG_DEFENSIVE}) sqlite3_db_config(handle, option, 1, nullptr);
    for (const int option : {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                             SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION}) {
        sqlite3_db_config(handle, option, 0, nullptr);
    }
    // Set before the first query, so that the check and every later read fall under it. A longer
    // value makes SQLite answer "too big", which damaged_by puts into words.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, longest_value);
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    // cell_size_check has to be on before quick_check runs, as it adds checks when pages are first
    // read.
    if (auto set = connection->execute_batch("PRAGMA query_only = ON; PRAGMA cell_size_check = ON"); !set) {
        return damaged_by(set.error());
    }
    // `handle` was needed only for the settings above; from here on the collection owns the
    // connection and `db` refers to its member.
    Collection collection(std::move(*connection));
    db::Connection& db = collection.connection_;

    // A sound file yields the single row "ok". For a damaged one only the first problem is kept,
    // and any text other than "ok", even none, refuses the file.
    std::string check;
    if (auto checked = each(db, "PRAGMA quick_check", [&](const db::Statement& row) -> Result<void> {
            if (check.empty()) return row.read_text(0, check);
            return {};
        });
        !checked) {
        return std::move(checked).take_error();
    }
    if (check != "ok") return fail(std::string(damaged) + "its collection fails its check");

    std::int64_t odd = 0;
    std::vector<std::string> tables;
    // Tables are listed while views and triggers are counted; indexes are ignored. The names serve
    // the presence checks here and those for schema 18 further down.
    if (auto listed = each(db, "SELECT type, name FROM sqlite_master", [&](const db::Statement& row) -> Result<void> {
            auto type = row.text(0);
            if (!type) return std::move(type).take_error();
            if (*type == "view" || *type == "trigger") ++odd;
            if (*type != "table") return {};
            auto name = row.text(1);
            if (!name) return std::move(name).take_error();
            tables.push_back(std::move(*name));
            return {};
        });
        !listed) {
        return std::move(listed).take_error();
    }
    if (odd > 0) return fail(std::string(damaged) + "it holds views or triggers, which no deck has");
    const auto has = [&](std::string_view table) { return std::find(tables.begin(), tables.end(), table) != tables.end(); };
    for (const char* table : {"col", "notes", "cards", "revlog"}) {
        if (!has(table)) return fail(not_a_deck);
    }

    if (auto read = each(db, "SELECT ver FROM col", [&](const db::Statement& row) { return integers(row, &collection.schema_); });
        !read) {
        return std::move(read).take_error();
    }
    // An empty `col` leaves the schema at 0, which ends in the refusal below like any unknown
    // number.
    if (collection.schema_ == 11) {
        if (auto read = collection.read_schema_11(); !read) return std::move(read).take_error();
    } else if (collection.schema_ == 18) {
        for (const char* table : {"decks", "notetypes", "fields"}) {
            if (!has(table)) return fail(std::string(damaged) + "it has no table " + table);
        }
        if (auto read = collection.read_schema_18(); !read) return std::move(read).take_error();
    } else {
        return fail(unreadable_schema(collection.schema_));
    }
    return collection;
}

// Both maps come from two JSON objects keyed by id as text. Unparsable objects fail the whole
// file, but a single entry with a key that is no number, or without a text name, is just left out.
Result<void> Collection::read_schema_11() {
    std::string models_text;
    std::string decks_text;
    if (auto read = each(connection_, "SELECT models, decks FROM col", [&](const db::Statement& row) -> Result<void> {
            if (auto r = row.read_text(0, models_text); !r) return r;
            return row.read_text(1, decks_text);
        });
        !read) {
        return read;
    }
    const Json models = parse_json_bounded(models_text);
    const Json decks = parse_json_bounded(decks_text);
    if (!models.is_object() || !decks.is_object()) {
        return fail(std::string(damaged) + "its decks and note types cannot be read");
    }
    for (const auto& [key, deck] : decks.items()) {
        const auto id = number_in(key);
        if (!id || !deck.is_object() || !deck.contains("name") || !deck["name"].is_string()) continue;
        decks_[*id] = deck["name"].get<std::string>();
    }
    for (const auto& [key, model] : models.items()) {
        const auto id = number_in(key);
        if (!id || !model.is_object() || !model.contains("name") || !model["name"].is_string()) continue;
        NoteType type{*id, model["name"].get<std::string>(), {}, false};
        if (const auto kind = model.find("type"); kind != model.end() && kind->is_number_integer()) {
            type.cloze = kind->get<std::int64_t>() == 1;
        }
        if (const auto fields = model.find("flds"); fields != model.end() && fields->is_array()) {
            std::vector<std::pair<std::int64_t, std::string>> ordered;
            for (const auto& field : *fields) {
                if (!field.is_object() || !field.contains("name") || !field["name"].is_string()) continue;
                const auto ord = field.find("ord");
                // A field without an integer `ord` takes the number of fields accepted so far as
                // its place: the third one accepted gets 2.
                ordered.emplace_back(ord != field.end() && ord->is_number_integer() ? ord->get<std::int64_t>()
                                                                                    : static_cast<std::int64_t>(ordered.size()),
                                     field["name"].get<std::string>());
            }
            // Stable, so fields with equal `ord` keep their order in the file. Fields listed with
            // `ord` 1 and 0 come out as 0, 1, which is the order split_fields must be matched
            // against.
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [ord, name] : ordered) type.fields.push_back(std::move(name));
        }
        note_types_[*id] = std::move(type);
    }
    return {};
}

Result<void> Collection::read_schema_18() {
    if (auto read = each(connection_, "SELECT id, name FROM decks", [&](const db::Statement& row) -> Result<void> {
            std::int64_t id = 0;
            if (auto r = integers(row, &id); !r) return r;
            auto name = row.text(1);
            if (!name) return std::move(name).take_error();
            decks_[id] = human_deck_name(std::move(*name));
            return {};
        });
        !read) {
        return read;
    }
    if (auto read = each(connection_, "SELECT id, name, hex(config) FROM notetypes", [&](const db::Statement& row) -> Result<void> {
            NoteType type;
            if (auto r = integers(row, &type.id); !r) return r;
            if (auto r = row.read_text(1, type.name); !r) return r;
            std::string config;
            if (auto r = row.read_text(2, config); !r) return r;
            // The config blob arrives as hex text; kind 1 marks cloze, the same value the "type"
            // key has in schema 11.
            type.cloze = protobuf_field_one(config) == 1;
            note_types_[type.id] = std::move(type);
            return {};
        });
        !read) {
        return read;
    }
    // Must follow the note types, because each name is appended to an entry already in the map;
    // fields of an unknown type are dropped. The ORDER BY makes plain appending right: rows (5, 0,
    // Front) and (5, 1, Back) give Front, Back.
    return each(connection_, "SELECT ntid, ord, name FROM fields ORDER BY ntid, ord", [&](const db::Statement& row) -> Result<void> {
        std::int64_t type = 0;
        std::int64_t ord = 0;
        if (auto r = integers(row, &type, &ord); !r) return r;
        const auto found = note_types_.find(type);
        if (found == note_types_.end()) return {};
        auto name = row.text(2);
        if (!name) return std::move(name).take_error();
        found->second.fields.push_back(std::move(*name));
        return {};
    });
}

// Cards and reviews are loaded whole, notes are streamed. The callback gets the same Note object
// each time, refilled, so it must copy whatever it wants to keep; `type` points into this
// collection's map. An error it returns ends the walk and is returned unchanged.
Result<void> Collection::for_each_note(const std::function<Result<void>(const Note&)>& on_note) {
    std::unordered_map<std::int64_t, FirstCard> first_cards;  // by note
    if (auto read = each(connection_, "SELECT id, nid, did, odid, ord, queue FROM cards", [&](const db::Statement& row) -> Result<void> {
            std::int64_t id = 0;
            std::int64_t note = 0;
            std::int64_t deck = 0;
            std::int64_t home = 0;
            std::int64_t ord = 0;
            std::int64_t queue = 0;
            if (auto r = integers(row, &id, &note, &deck, &home, &ord, &queue); !r) return r;
            // A card in a filtered deck belongs to its home deck.
            const FirstCard card{id, ord, home != 0 ? home : deck, queue == -1};
            auto [at, inserted] = first_cards.try_emplace(note, card);
            // The lowest `ord` wins and the lowest card id breaks a tie, so the outcome does not
            // depend on row order. Card 7 with `ord` 1 gives way to card 9 with `ord` 0.
            if (!inserted && (ord < at->second.ord || (ord == at->second.ord && id < at->second.card))) at->second = card;
            return {};
        });
        !read) {
        return read;
    }
    // Holds first cards only, so the lookup below also drops reviews of a note's other cards and
    // of deleted cards.
    std::unordered_map<std::int64_t, std::int64_t> note_of_card;
    note_of_card.reserve(first_cards.size());
    for (const auto& [note, card] : first_cards) note_of_card.emplace(card.card, note);

    std::vector<KeyedReview> reviews;
    if (auto read = each(connection_, "SELECT cid, id, ease, type FROM revlog", [&](const db::Statement& row) -> Result<void> {
            std::int64_t card = 0;
            Review review;
            if (auto r = integers(row, &card, &review.at_ms, &review.ease, &review.type); !r) return r;
            const auto note = note_of_card.find(card);
            if (note != note_of_card.end()) reviews.push_back({note->second, review});
            return {};
        });
        !read) {
        return read;
    }
    note_of_card = {};
    // Sorting by note first matches the ORDER BY id of the walk below, so one pass over both is
    // enough; time order within a note is what `reviews` promises.
    std::sort(reviews.begin(), reviews.end(), [](const KeyedReview& a, const KeyedReview& b) {
        return a.note != b.note ? a.note < b.note : a.review.at_ms < b.review.at_ms;
    });

    auto next_review = reviews.begin();
    Note note;
    // Counts the distinct note ids among the cards. Notes passed over in the walk are included, so
    // `position` may end short of it.
    note.count = static_cast<std::int64_t>(first_cards.size());
    // What the caller answers stops the walk as it is; only SQLite's own complaints are the file's.
    std::optional<Error> stopped;
    auto walked = each(connection_, "SELECT id, mid, flds FROM notes ORDER BY id", [&](const db::Statement& row) -> Result<void> {
        std::int64_t type = 0;
        if (auto r = integers(row, &note.id, &type); !r) return r;
        const auto card = first_cards.find(note.id);
        const auto found_type = note_types_.find(type);
        // A note passed over here does not advance `position`, and its reviews stay in the queue
        // until the next note handed on steps past them.
        if (card == first_cards.end() || found_type == note_types_.end()) return {};
        // A note whose fields are no text (or no UTF-8) is kept with none, and so skipped.
        if (!row.read_text(2, note.fields)) note.fields.clear();
        note.type = &found_type->second;
        note.deck = card->second.deck;
        note.suspended = card->second.suspended;
        // The Note is reused, so the previous note's reviews must go first. The cursor then skips
        // reviews with smaller note ids, left by notes that were passed over; otherwise it would
        // stick there and later notes would get none.
        note.reviews.clear();
        while (next_review != reviews.end() && next_review->note < note.id) ++next_review;
        for (; next_review != reviews.end() && next_review->note == note.id; ++next_review) {
            note.reviews.push_back(next_review->review);
        }
        auto done = on_note(note);
        ++note.position;
        if (!done) {
            stopped = std::move(done).take_error();
            // Any error would do to end the query; its text never reaches the caller, because
            // `stopped` is looked at before `walked`.
            return fail("stopped");
        }
        return {};
    });
    if (stopped) return std::move(*stopped);
    return walked;
}

}  // namespace quillory::decks
