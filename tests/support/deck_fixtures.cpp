/*
 * Builds flashcard package files for tests, from plain structs to a SQLite collection to a zip
 * archive. Every collection starts as a schema 11 database, written afresh with its decks and note
 * types as JSON in `col`. The conversion then works on that finished file, reading the JSON back
 * and spreading it over the tables of a later schema. The package builders run these steps in a
 * working file beside the package, read its bytes once the connection is closed, zip them with
 * fixed media entries and delete the working file. The scripts, the positional inserts and the
 * JSON keys must agree with each other, and failed SQL throws std::runtime_error.
 */
#include "support/deck_fixtures.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zip.h>
#include <zstd.h>

#include "core/utf8.hpp"

namespace quillory::test::decks {
namespace {

// write_schema_11 fills `col`, `notes`, `cards` and `revlog` with inserts that name no columns, so
// adding, removing or reordering a column here means changing those statements too.
constexpr const char* schema_11 = R"(
CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL,
    ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL,
    models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);
CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL,
    usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL,
    flags integer NOT NULL, data text NOT NULL);
CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL,
    mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL,
    ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL,
    left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL, data text NOT NULL);
CREATE TABLE revlog (id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL,
    ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL,
    type integer NOT NULL);
CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL);
CREATE INDEX ix_notes_usn ON notes (usn);
CREATE INDEX ix_cards_nid ON cards (nid);
CREATE INDEX ix_revlog_cid ON revlog (cid);
)";

// What each schema from 14 on adds, as the flashcard program's upgrades write it: the names in
// its tables declared in its own collation, `unicase`, and unique over it.
constexpr const char* schema_14_tables = R"(
CREATE TABLE deck_config (id integer PRIMARY KEY NOT NULL, name text NOT NULL COLLATE unicase,
    mtime_secs integer NOT NULL, usn integer NOT NULL, config blob NOT NULL);
CREATE TABLE config (KEY text NOT NULL PRIMARY KEY, usn integer NOT NULL, mtime_secs integer NOT NULL,
    val blob NOT NULL) without rowid;
CREATE TABLE tags (tag text NOT NULL PRIMARY KEY COLLATE unicase, usn integer NOT NULL) without rowid;
INSERT INTO deck_config VALUES (1, 'Default', 0, 0, x'');
)";
// The unique indexes compare names through `unicase`: two decks called "Big" and "big" collide, as
// do two such fields of one note type. The tables start empty and convert_to_schema fills them
// from the JSON in `col`.
constexpr const char* schema_15_tables = R"(
CREATE TABLE fields (ntid integer NOT NULL, ord integer NOT NULL, name text NOT NULL COLLATE unicase,
    config blob NOT NULL, PRIMARY KEY (ntid, ord)) without rowid;
CREATE UNIQUE INDEX idx_fields_name_ntid ON fields (name, ntid);
CREATE TABLE templates (ntid integer NOT NULL, ord integer NOT NULL, name text NOT NULL COLLATE unicase,
    mtime_secs integer NOT NULL, usn integer NOT NULL, config blob NOT NULL, PRIMARY KEY (ntid, ord)) without rowid;
CREATE UNIQUE INDEX idx_templates_name_ntid ON templates (name, ntid);
CREATE TABLE notetypes (id integer NOT NULL PRIMARY KEY, name text NOT NULL COLLATE unicase,
    mtime_secs integer NOT NULL, usn integer NOT NULL, config blob NOT NULL);
CREATE UNIQUE INDEX idx_notetypes_name ON notetypes (name);
CREATE TABLE decks (id integer PRIMARY KEY NOT NULL, name text NOT NULL COLLATE unicase, mtime_secs integer NOT NULL,
    usn integer NOT NULL, common blob NOT NULL, kind blob NOT NULL);
CREATE UNIQUE INDEX idx_decks_name ON decks (name);
CREATE INDEX idx_notes_mid ON notes (mid);
CREATE INDEX idx_cards_odid ON cards (odid) WHERE odid != 0;
)";
// Replaces the `tags` table that the schema 14 script made, so it must run after that one. Nothing
// is copied across.
constexpr const char* schema_17_tables = R"(
DROP TABLE tags;
CREATE TABLE tags (tag text NOT NULL PRIMARY KEY COLLATE unicase, usn integer NOT NULL, collapsed boolean NOT NULL,
    config blob NULL) without rowid;
)";
// Replaces the `graves` table of schema 11, whose columns stand in another order and which has no
// primary key. Its rows, if there were any, would go with it.
constexpr const char* schema_18_tables = R"(
DROP TABLE graves;
CREATE TABLE graves (oid integer NOT NULL, type integer NOT NULL, usn integer NOT NULL, PRIMARY KEY (oid, type)) WITHOUT ROWID;
CREATE INDEX idx_graves_pending ON graves (usn);
)";

// sqlite3_close_v2 puts off the real close while statements are still open. The functions here
// declare their Db before their statements, so the statements are finalized first and the file is
// closed on return.
struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Db = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// The writer's stand-in for the flashcard program's collation: the fixtures' names differ in
// more than case, so folding ASCII letters orders them as the real one does.
int ascii_unicase(void*, int left_size, const void* left, int right_size, const void* right) {
    // Read as unsigned bytes because std::tolower is undefined for negative values other than EOF,
    // which a plain char above 0x7f could give.
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    const int size = std::min(left_size, right_size);
    for (int i = 0; i < size; ++i) {
        const int x = std::tolower(a[i]);
        const int y = std::tolower(b[i]);
        if (x != y) return x - y;
    }
    // Reached when the common prefix is equal: the shorter name sorts first, so "ab" against "ABC"
    // gives 2 - 3 = -1, and 0 means the same name.
    return left_size - right_size;
}

// Opens the file for reading and writing, creating it if it doesn't exist, so a mistyped path
// gives an empty database rather than an error.
Db open(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path_to_utf8(file).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before the result is checked, since SQLite usually hands out a handle even
    // when opening fails, and that handle has to be closed too.
    Db db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path_to_utf8(file));
    // A collation belongs to the connection and isn't stored in the file. Without it, the scripts
    // from schema 14 on and inserts into their tables would fail with an unknown collation.
    sqlite3_create_collation(db.get(), "unicase", SQLITE_UTF8, nullptr, ascii_unicase);
    return db;
}

// Runs every statement in the script in turn and stops at the first failure. What ran before it
// stays in effect unless a transaction is open.
void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied first because the message is SQLite's memory and is freed on the next line.
        const std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql.substr(0, 200));
    }
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return Statement(raw);
}

// Binds integers and texts in order, runs the statement and resets it.
template <class... Values>
void run(sqlite3* db, sqlite3_stmt* statement, const Values&... values) {
    // SQLite numbers parameters from 1, hence the increment before each bind.
    int index = 0;
    const auto bind = [&](const auto& value) {
        ++index;
        using T = std::decay_t<decltype(value)>;
        // Only a std::string is bound as text; anything else must convert to a 64-bit integer, so
        // passing a string literal doesn't compile.
        if constexpr (std::is_same_v<T, std::string>) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes: bindings survive the reset, while the
            // arguments are often temporaries that end with the call.
            sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value));
        }
    };
    (bind(values), ...);
    // Expects a statement that returns no rows; a SELECT that yields one would throw here.
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

// The separator goes between fields only: {"a", "b"} gives a, 0x1f, b, and {"a", ""} keeps the
// separator after a, so the number of fields can still be told.
std::string joined_fields(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back('\x1f');
        out += fields[i];
    }
    return out;
}

Collection update_notice() {
    Collection stub;
    stub.decks = {{1, "Default", false}};
    stub.types = {{1, "Basic", {"Front", "Back"}, false}};
    stub.notes = {{1, 1, {"Please update to the latest version of the flashcard program.", ""}, {{1, 0, 1, 0, 0}}}};
    return stub;
}

}  // namespace

// The old file is removed first, as the CREATE TABLE statements would fail on an existing
// collection.
void write_schema_11(const Collection& collection, const std::filesystem::path& file) {
    std::filesystem::remove(file);
    const Db db = open(file);
    exec(db.get(), schema_11);
    nlohmann::json decks = nlohmann::json::object();
    for (const Deck& deck : collection.decks) {
        // Keyed by the id as text, so a repeated id overwrites the earlier deck. convert_to_schema
        // reads `id`, `name` and `dyn` back from here.
        decks[std::to_string(deck.id)] = {{"id", deck.id}, {"name", deck.name}, {"dyn", deck.filtered ? 1 : 0}};
    }
    nlohmann::json models = nlohmann::json::object();
    for (const NoteType& type : collection.types) {
        nlohmann::json fields = nlohmann::json::array();
        for (std::size_t i = 0; i < type.fields.size(); ++i) fields.push_back({{"name", type.fields[i]}, {"ord", i}});
        models[std::to_string(type.id)] = {{"id", type.id}, {"name", type.name}, {"type", type.cloze ? 1 : 0}, {"flds", fields}};
    }
    const Statement col = prepare(db.get(),
                                  "INSERT INTO col VALUES (1, 1600000000, 1600000000000, 1600000000000, 11, 0, 0, 0, '{}', ?1, ?2, '{}', '{}')");
    run(db.get(), col.get(), models.dump(), decks.dump());
    // One transaction for all the rows spares a commit for each, and if an insert throws, closing
    // the connection rolls them back.
    exec(db.get(), "BEGIN");
    const Statement note = prepare(db.get(), "INSERT INTO notes VALUES (?1, ?2, ?3, 0, 0, '', ?4, 0, 0, 0, '')");
    // The deck is ?3 and the ordinal ?4, the reverse of their order in Card. The type is fixed at
    // 2 whatever the queue, and the home deck goes to `odid`.
    const Statement card = prepare(db.get(), "INSERT INTO cards VALUES (?1, ?2, ?3, ?4, 0, 0, 2, ?5, 0, 1, 2500, 1, 0, 0, 0, ?6, 0, '')");
    const Statement review = prepare(db.get(), "INSERT INTO revlog VALUES (?1, ?2, 0, ?3, 1, 0, 2500, 6000, ?4)");
    for (const Note& n : collection.notes) {
        run(db.get(), note.get(), n.id, "g" + std::to_string(n.id), n.type, joined_fields(n.fields));
        for (const Card& c : n.cards) run(db.get(), card.get(), c.id, n.id, c.deck, c.ord, c.queue, c.home);
    }
    // Review ids are their moments: two at the same millisecond move one apart, as the
    // flashcard program does.
    std::set<std::int64_t> taken;
    for (const Review& r : collection.reviews) {
        // Reviews at 1000, 1000 and 1001 get the ids 1000, 1001 and 1002: the one listed first
        // keeps its moment, and a shifted id can push a later review on as well.
        std::int64_t id = r.at_ms;
        while (!taken.insert(id).second) ++id;
        run(db.get(), review.get(), id, r.card, r.ease, r.type);
    }
    exec(db.get(), "COMMIT");
}

void convert_to_schema(const std::filesystem::path& file, int version) {
    // Checked before opening, because opening would create a missing file.
    if (version < 14 || version > 18) throw std::invalid_argument("no such schema");
    const Db db = open(file);
    exec(db.get(), schema_14_tables);
    // Version 14 stops here, with decks and note types still in the JSON of `col`.
    if (version < 15) {
        exec(db.get(), "UPDATE col SET ver = " + std::to_string(version));
        return;
    }
    exec(db.get(), schema_15_tables);
    // The scripts build on each other, so 18 runs all four. Version 16 gets the same tables as 15
    // and differs only in `ver`.
    if (version >= 17) exec(db.get(), schema_17_tables);
    if (version >= 18) exec(db.get(), schema_18_tables);
    std::string models_text;
    std::string decks_text;
    {
        // The inner scope finalizes this query before the writes begin. The texts are copied out
        // because SQLite's pointers die with the statement.
        const Statement read = prepare(db.get(), "SELECT models, decks FROM col");
        if (sqlite3_step(read.get()) != SQLITE_ROW) throw std::runtime_error("no col row");
        models_text = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0));
        decks_text = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 1));
    }
    const auto models = nlohmann::json::parse(models_text);
    const auto decks = nlohmann::json::parse(decks_text);
    exec(db.get(), "BEGIN");
    // Nested names are kept with U+001F between their parts; a filtered deck's kind is field 2.
    const Statement deck = prepare(db.get(), "INSERT INTO decks VALUES (?1, replace(?2, '::', char(31)), 0, 0, x'', "
                                             "CASE ?3 WHEN 1 THEN x'1200' ELSE x'0a00' END)");
    for (const auto& [key, value] : decks.items()) {
        run(db.get(), deck.get(), value["id"].get<std::int64_t>(), value["name"].get<std::string>(), value["dyn"].get<std::int64_t>());
    }
    // A note type's kind is field 1 of its configuration (1 for cloze); the other fields come
    // before or after it as the writer chose.
    const Statement type = prepare(db.get(), "INSERT INTO notetypes VALUES (?1, ?2, 0, 0, "
                                             "CASE ?3 WHEN 1 THEN x'1a03637373080110' || x'00' ELSE x'1a0363737310' || x'00' END)");
    const Statement field = prepare(db.get(), "INSERT INTO fields VALUES (?1, ?2, ?3, x'')");
    // Each note type gets exactly one template, at ordinal 0, however many card ordinals its notes
    // use.
    const Statement templ = prepare(db.get(), "INSERT INTO templates VALUES (?1, 0, 'Card 1', 0, 0, x'')");
    for (const auto& [key, value] : models.items()) {
        const auto id = value["id"].get<std::int64_t>();
        run(db.get(), type.get(), id, value["name"].get<std::string>(), value["type"].get<std::int64_t>());
        for (const auto& f : value["flds"]) run(db.get(), field.get(), id, f["ord"].get<std::int64_t>(), f["name"].get<std::string>());
        run(db.get(), templ.get(), id);
    }
    // The JSON is cleared in the same transaction that fills the tables. If the UPDATE fails, exec
    // stops before COMMIT and the rows are rolled back.
    exec(db.get(), "UPDATE col SET ver = " + std::to_string(version) + ", models = '', decks = ''; COMMIT");
}

void convert_to_schema_18(const std::filesystem::path& file) { convert_to_schema(file, 18); }


// Binary mode keeps line endings untouched. A file that can't be opened reads as an empty string.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string zstd_packed(const std::string& bytes) {
    // Sized for the worst case, so compression can't run out of room; the string is cut to the
    // real size afterwards.
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    // Errors come back in the same size_t as the size, so this check must precede the resize.
    if (ZSTD_isError(size) != 0) throw std::runtime_error("zstd");
    out.resize(size);
    return out;
}

void write_zip(const std::filesystem::path& file, const std::vector<Entry>& entries) {
    std::filesystem::remove(file);
    int error = 0;
    // libzip takes names as UTF-8 on Windows too.
    zip_t* archive = zip_open(path_to_utf8(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open");
    for (const Entry& entry : entries) {
        // libzip reads the buffer when the archive is closed: it must outlive this loop.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error(std::string("zip_file_add: ") + zip_strerror(archive));
        // Entries marked `stored` skip deflate, which suits data that is already compressed.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is written only here, so failures in reading, compressing or writing surface at
    // this call.
    if (zip_close(archive) != 0) throw std::runtime_error(std::string("zip_close: ") + zip_strerror(archive));
}

std::filesystem::path legacy_package(const Collection& collection, const std::filesystem::path& folder,
                                     const std::string& name) {
    // The working file takes the package's name plus a suffix, such as legacy.apkg.anki21. The
    // folder must already exist.
    const auto sqlite = folder / (name + ".anki21");
    write_schema_11(collection, sqlite);
    const auto package = folder / name;
    write_zip(package, {{"collection.anki21", read_bytes(sqlite)}, {"media", R"({"0": "chat.mp3", "1": "x.jpg"})"},
                        {"0", "ID3 not really"}, {"1", "not really a JPEG"}});
    std::filesystem::remove(sqlite);
    return package;
}

std::filesystem::path current_package(const Collection& collection, const std::filesystem::path& folder,
                                      const std::string& name) {
    const auto sqlite = folder / (name + ".anki21b");
    write_schema_11(collection, sqlite);
    convert_to_schema_18(sqlite);
    const auto stub = folder / (name + ".anki2");
    write_schema_11(update_notice(), stub);
    // The length bytes in the media map below are counted by hand: chat.mp3 takes 8 bytes and its
    // entry 2 + 8 = 10, x.jpg takes 5 and 7, and the whole is 12 + 9 = 21. Renaming a file means
    // changing all of them. The literal is split before "chat.mp3" because the c would otherwise
    // be read as part of the hex escape.
    const auto package = folder / name;
    // Media entries: each a name (field 1) in an entry (field 1) of the map, compressed too.
    write_zip(package, {{"collection.anki2", read_bytes(stub)},
                        {"collection.anki21b", zstd_packed(read_bytes(sqlite)), true},
                        {"meta", std::string("\x08\x03", 2)},
                        {"media", zstd_packed(std::string("\x0a\x0a\x0a\x08" "chat.mp3" "\x0a\x07\x0a\x05" "x.jpg", 21))},
                        {"0", "ID3 not really"}, {"1", "not really a JPEG"}});
    std::filesystem::remove(sqlite);
    std::filesystem::remove(stub);
    return package;
}

}  // namespace quillory::test::decks
