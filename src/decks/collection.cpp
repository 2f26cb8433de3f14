#include "decks/collection.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <sqlite3.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "decks/deck_archive.hpp"
#include "decks/deck_platform.hpp"

namespace quillory::decks {
namespace {

// Longest text or blob a row may hand over: note-type JSON of a large collection is well
// below it, a planted one of a gigabyte far above.
constexpr int longest_value = 16 * 1024 * 1024;
constexpr char field_separator = '\x1f';

// The oldest and newest schemas written by the flashcard program's versions; 15 moved decks and
// note types out of `col` into tables of their own.
constexpr std::int64_t oldest_schema = 11;
constexpr std::int64_t first_tables_schema = 15;
constexpr std::int64_t newest_schema = 18;
// How many of SQLite's steps run between two looks at the cancel: well under a millisecond.
constexpr int steps_between_looks = 1000;

// SQLite asks this between steps of any statement; an answer other than 0 interrupts it.
int interrupt_when_cancelled(void* cancel) { return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0; }

int unicase(void*, int left_size, const void* left, int right_size, const void* right) {
    return compare_case_folded(std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(left_size)),
                               std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(right_size)));
}

std::string count_text(std::int64_t count) {
    std::string digits = std::to_string(count);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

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

Error Collection::failure(const std::string& sqlite_text) const {
    if (cancel_ != nullptr && cancel_->load()) return fail(cancelled);
    return damaged_by(sqlite_text);
}

Result<void> Collection::from_file(Result<void> read) const {
    if (read) return read;
    return failure(read.error());
}

Result<void> Collection::each(const char* sql, const std::function<Result<void>(const db::Statement&)>& on_row) {
    auto statement = connection_.prepare(sql);
    if (!statement) return failure(statement.error());
    // What the caller answers stops the walk as it is; only SQLite's own complaints are the file's.
    std::optional<Error> stopped;
    auto done = db::each_row(*statement, [&](const db::Statement& row) -> Result<void> {
        if (auto read = on_row(row); !read) {
            stopped = std::move(read).take_error();
            return fail("stopped");
        }
        return {};
    });
    if (stopped) return std::move(*stopped);
    if (!done) return failure(done.error());
    return {};
}

Result<void> Collection::spend(std::size_t bytes) {
    if (bytes > read_bytes_left_) {
        return fail(std::string(too_large) + "its collection holds over " + size_text(read_bytes_bound_) + " of text");
    }
    read_bytes_left_ -= bytes;
    return {};
}

Result<Collection> Collection::open(const std::filesystem::path& path, const Limits& limits,
                                    const std::atomic<bool>* cancel) {
    auto connection = db::Connection::open(path_to_utf8(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!connection) return damaged_by(connection.error());
    sqlite3* handle = connection->handle();
    // A stranger's file: nothing in its schema may run, nothing may be loaded or attached.
    for (const int option : {SQLITE_DBCONFIG_DEFENSIVE}) sqlite3_db_config(handle, option, 1, nullptr);
    for (const int option : {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                             SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION}) {
        sqlite3_db_config(handle, option, 0, nullptr);
    }
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, longest_value);
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    // The flashcard program declares the names in its tables (schema 14 on) in a collation of
    // its own, which the quick check and the queries need as soon as they touch those tables.
    sqlite3_create_collation_v2(handle, "unicase", SQLITE_UTF8, nullptr, unicase, nullptr);
    if (cancel != nullptr) {
        sqlite3_progress_handler(handle, steps_between_looks, interrupt_when_cancelled,
                                 const_cast<std::atomic<bool>*>(cancel));  // only ever loaded
    }
    // A page cache of a quarter of the file (SQLite's usual 2 MiB at least, 64 MiB at most): the
    // cards are reached by their reviews in no order of the file's, and the reviews' sort works
    // in as much room.
    std::error_code unsized;
    const std::uintmax_t kib = std::clamp<std::uintmax_t>(std::filesystem::file_size(path, unsized) / 4096, 2000, 64 * 1024);
    const std::string settings = "PRAGMA query_only = ON; PRAGMA cell_size_check = ON; PRAGMA cache_size = -" +
                                 std::to_string(unsized ? 2000 : kib);
    if (auto set = connection->execute_batch(settings.c_str()); !set) {
        return damaged_by(set.error());
    }
    Collection collection(std::move(*connection), limits, cancel);
    collection.read_bytes_bound_ = limits.read_bytes;
    if (auto checked = collection.check_tables(limits); !checked) return std::move(checked).take_error();

    std::string check;
    if (auto checked = collection.each("PRAGMA quick_check", [&](const db::Statement& row) -> Result<void> {
            if (check.empty()) return collection.from_file(row.read_text(0, check));
            return {};
        });
        !checked) {
        return std::move(checked).take_error();
    }
    if (check != "ok") return fail(std::string(damaged) + "its collection fails its check");

    if (auto read = collection.each("SELECT ver FROM col", [&](const db::Statement& row) { return collection.from_file(integers(row, &collection.schema_)); });
        !read) {
        return std::move(read).take_error();
    }
    if (collection.schema_ < oldest_schema || collection.schema_ > newest_schema) {
        return fail(unreadable_schema(collection.schema_));
    }
    auto read = collection.schema_ < first_tables_schema ? collection.read_schema_11() : collection.read_schema_15();
    if (!read) return std::move(read).take_error();
    return collection;
}

// Everything here reads the schema alone and counts through the tables' trees: no value of a
// row is computed or handed over before the file is known to hold plain stored data only.
Result<void> Collection::check_tables(const Limits& limits) {
    std::int64_t odd = 0;
    bool computed = false;
    std::vector<std::string> tables;
    if (auto listed = each("SELECT type, name, rootpage FROM sqlite_master", [&](const db::Statement& row) -> Result<void> {
            auto type = row.text(0);
            if (!type) return failure(type.error());
            if (*type == "view" || *type == "trigger") ++odd;
            if (*type != "table") return {};
            auto name = row.text(1);
            if (!name) return failure(name.error());
            // A virtual table has no tree of its own: its rows are made by code when read.
            if (auto root = row.integer(2); !root || *root == 0) computed = true;
            tables.push_back(std::move(*name));
            return {};
        });
        !listed) {
        return listed;
    }
    if (odd > 0) return fail(std::string(damaged) + "it holds views or triggers, which no deck has");
    if (computed) return fail(computed_columns);
    for (const std::string& table : tables) {
        auto columns = connection_.prepare("SELECT count(*) FROM pragma_table_xinfo(?1) WHERE hidden != 0");
        if (!columns) return failure(columns.error());
        if (auto bound = columns->bind(1, std::string_view(table)); !bound) return failure(bound.error());
        auto hidden = db::first_integer(*columns);
        if (!hidden) return failure(hidden.error());
        if (hidden->value_or(0) != 0) return fail(computed_columns);
    }
    const auto has = [&](std::string_view table) { return std::find(tables.begin(), tables.end(), table) != tables.end(); };
    for (const char* table : {"col", "notes", "cards", "revlog"}) {
        if (!has(table)) return fail(not_a_deck);
    }
    struct Bound {
        const char* sql;
        std::int64_t most;
        const char* what;
        std::int64_t* count;
    };
    std::int64_t ignored = 0;
    for (const Bound& bound : {Bound{"SELECT count(*) FROM notes", limits.notes, "notes", &notes_},
                               Bound{"SELECT count(*) FROM cards", limits.cards, "cards", &ignored},
                               Bound{"SELECT count(*) FROM revlog", limits.reviews, "reviews", &ignored}}) {
        if (auto counted = each(bound.sql, [&](const db::Statement& row) { return from_file(integers(row, bound.count)); }); !counted) {
            return counted;
        }
        if (*bound.count > bound.most) {
            return fail(std::string(too_large) + "it has over " + count_text(bound.most) + " " + bound.what);
        }
    }
    return {};
}

Result<void> Collection::read_schema_11() {
    std::string models_text;
    std::string decks_text;
    if (auto read = each("SELECT models, decks FROM col", [&](const db::Statement& row) -> Result<void> {
            if (auto r = row.read_text(0, models_text); !r) return from_file(std::move(r));
            if (auto r = row.read_text(1, decks_text); !r) return from_file(std::move(r));
            return spend(models_text.size() + decks_text.size());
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
                ordered.emplace_back(ord != field.end() && ord->is_number_integer() ? ord->get<std::int64_t>()
                                                                                    : static_cast<std::int64_t>(ordered.size()),
                                     field["name"].get<std::string>());
            }
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [ord, name] : ordered) type.fields.push_back(std::move(name));
        }
        note_types_[*id] = std::move(type);
    }
    return {};
}

Result<void> Collection::read_schema_15() {
    if (auto read = each("SELECT id, name FROM decks", [&](const db::Statement& row) -> Result<void> {
            std::int64_t id = 0;
            if (auto r = integers(row, &id); !r) return from_file(std::move(r));
            auto name = row.text(1);
            if (!name) return failure(name.error());
            if (auto r = spend(name->size()); !r) return r;
            decks_[id] = human_deck_name(std::move(*name));
            return {};
        });
        !read) {
        return read;
    }
    if (auto read = each("SELECT id, name, hex(config) FROM notetypes", [&](const db::Statement& row) -> Result<void> {
            NoteType type;
            if (auto r = integers(row, &type.id); !r) return from_file(std::move(r));
            if (auto r = row.read_text(1, type.name); !r) return from_file(std::move(r));
            std::string config;
            if (auto r = row.read_text(2, config); !r) return from_file(std::move(r));
            if (auto r = spend(type.name.size() + config.size() / 2); !r) return r;
            type.cloze = protobuf_field_one(config) == 1;
            note_types_[type.id] = std::move(type);
            return {};
        });
        !read) {
        return read;
    }
    return each("SELECT ntid, ord, name FROM fields ORDER BY ntid, ord", [&](const db::Statement& row) -> Result<void> {
        std::int64_t type = 0;
        std::int64_t ord = 0;
        if (auto r = integers(row, &type, &ord); !r) return from_file(std::move(r));
        const auto found = note_types_.find(type);
        if (found == note_types_.end()) return {};
        auto name = row.text(2);
        if (!name) return failure(name.error());
        if (auto r = spend(name->size()); !r) return r;
        found->second.fields.push_back(std::move(*name));
        return {};
    });
}

namespace {

// One of the walk's ordered reads, a row ahead: the walk looks at the row it is on before it
// takes it, and moves on only past the notes it has handed on. Its columns are integers, the
// note first, then the card.
class Cursor {
public:
    static constexpr std::size_t columns = 6;
    explicit Cursor(db::Statement statement) : statement_(std::move(statement)) {}
    Result<void> next() {
        auto step = statement_.step();
        if (!step) return std::move(step).take_error();
        on_row_ = *step == db::Step::Row;
        if (!on_row_) return {};
        return integers(statement_, &values_[0], &values_[1], &values_[2], &values_[3], &values_[4], &values_[5]);
    }
    [[nodiscard]] bool on_row() const { return on_row_; }
    [[nodiscard]] std::int64_t note() const { return values_[0]; }
    [[nodiscard]] std::int64_t card() const { return values_[1]; }
    [[nodiscard]] std::int64_t operator[](std::size_t column) const { return values_[column]; }

private:
    db::Statement statement_;
    bool on_row_ = false;
    std::array<std::int64_t, columns> values_{};
};

}  // namespace

Result<void> Collection::for_each_note(const std::function<Result<void>(const Note&)>& on_note) {
    // Cards and reviews in the order of their note, then of their card, then (reviews) in time.
    // The cards come through the collection's own index on their note, in about the order of the
    // file (a card is made with its note). The reviews lie in the file in the order they were
    // made, each card's spread over its whole life: reached through the index on their card, each
    // would be a look-up somewhere in the log, and those cost ever more once the log outgrows
    // the caches. So the log is read once in its own order, each review given its card's note,
    // and sorted (SQLite's sorter, in its page cache's room and then in files of its temporary
    // folder, looking at the cancel as it reads). A note's first card (the lowest `ord`) is
    // picked from its few cards here.
    std::optional<Cursor> cards;
    std::optional<Cursor> reviews;
    for (auto [place, sql] : {std::pair{&cards, "SELECT nid, id, ord, did, odid, queue FROM cards ORDER BY nid, id"},
                              std::pair{&reviews, "SELECT c.nid, r.cid, r.id, r.ease, r.type, 0 FROM revlog r NOT INDEXED "
                                                  "CROSS JOIN cards c ON c.id = r.cid ORDER BY c.nid, r.cid, r.id"}}) {
        auto statement = connection_.prepare(sql);
        if (!statement) return failure(statement.error());
        place->emplace(std::move(*statement));
        if (auto moved = (*place)->next(); !moved) return failure(moved.error());
    }

    Note note;
    note.count = notes_;
    const auto step_past = [&](Cursor& cursor, std::int64_t id) -> Result<void> {
        while (cursor.on_row() && cursor.note() < id) {
            if (auto moved = cursor.next(); !moved) return failure(moved.error());
        }
        return {};
    };
    return each("SELECT id, mid, flds FROM notes ORDER BY id", [&](const db::Statement& row) -> Result<void> {
        if (cancel_ != nullptr && cancel_->load()) return fail(cancelled);
        std::int64_t type = 0;
        if (auto r = integers(row, &note.id, &type); !r) return from_file(std::move(r));
        if (auto r = step_past(*cards, note.id); !r) return r;
        if (!cards->on_row() || cards->note() != note.id) return {};
        // Columns: note, card, ord, deck, home deck, queue.
        std::array<std::int64_t, Cursor::columns> first{};
        bool seen = false;
        for (; cards->on_row() && cards->note() == note.id;) {
            if (!seen || (*cards)[2] < first[2] || ((*cards)[2] == first[2] && cards->card() < first[1])) {
                for (std::size_t c = 0; c < Cursor::columns; ++c) first[c] = (*cards)[c];
                seen = true;
            }
            if (auto moved = cards->next(); !moved) return failure(moved.error());
        }
        // A card in a filtered deck belongs to its home deck.
        note.deck = first[4] != 0 ? first[4] : first[3];
        note.suspended = first[5] == -1;

        if (auto r = step_past(*reviews, note.id); !r) return r;
        note.reviews.clear();
        for (; reviews->on_row() && reviews->note() == note.id;) {
            // Columns: note, card, moment, ease, type.
            if (reviews->card() == first[1]) {
                note.reviews.push_back({(*reviews)[2], static_cast<int>((*reviews)[3]), static_cast<int>((*reviews)[4])});
            }
            if (auto moved = reviews->next(); !moved) return failure(moved.error());
        }
        const auto found_type = note_types_.find(type);
        if (found_type == note_types_.end()) return {};
        // A note whose fields are no text (or no UTF-8) is kept with none, and so skipped.
        if (!row.read_text(2, note.fields)) note.fields.clear();
        if (auto r = spend(note.fields.size()); !r) return r;
        note.type = &found_type->second;
        auto done = on_note(note);
        ++note.position;
        return done;
    });
}

}  // namespace quillory::decks
