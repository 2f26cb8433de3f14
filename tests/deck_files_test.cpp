// Decks as learners have them: the files the flashcard program itself wrote, every schema its
// versions wrote, and files from strangers that would cost more than their size allows, read
// through "import_deck" on a real store.
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "decks/collection.hpp"
#include "decks/deck_archive.hpp"
#include "decks/deck_platform.hpp"
#include "decks/history.hpp"
#include "support/command_harness.hpp"
#include "support/deck_fixtures.hpp"

namespace quillory::test {
namespace {

namespace fx = test::decks;
namespace dk = quillory::decks;

// Where the reader makes its private copies (the user's cache folder, as the test points it).
std::filesystem::path copies_folder() {
    std::error_code unknown;
    return quillory::decks::private_copies_folder(unknown);
}

std::string args(const std::filesystem::path& path, bool dry_run, const std::string& rest = "") {
    Json out = {{"path", path_to_utf8(path)}, {"dryRun", dry_run}, {"decks", nullptr}, {"fields", nullptr}};
    if (!rest.empty()) out.update(Json::parse(rest));
    return to_json_text(out);
}

// The answer's JSON, or a failed check with the answer when it is an error.
Json answer_of(const std::string& answer) {
    EXPECT_EQ(answer.rfind("ok ", 0), 0U) << answer;
    if (answer.rfind("ok ", 0) != 0) return Json();
    return Json::parse(answer.substr(3));
}

// The private copies go to a cache folder of the test's, so it sees that none is left.
class DeckFiles : public ::testing::Test {
protected:
#ifdef _WIN32
    static constexpr const wchar_t* cache_variable = L"LOCALAPPDATA";
    void SetUp() override {
        const wchar_t* was = _wgetenv(cache_variable);
        old_cache = was != nullptr ? was : L"";
        _wputenv_s(cache_variable, cache.path().c_str());
    }
    void TearDown() override { _wputenv_s(cache_variable, old_cache.c_str()); }
    std::wstring old_cache;
#else
    void SetUp() override {
        const char* was = std::getenv("XDG_CACHE_HOME");
        old_cache = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    void TearDown() override {
        if (old_cache) {
            setenv("XDG_CACHE_HOME", old_cache->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
    }
    std::optional<std::string> old_cache;
#endif
    [[nodiscard]] std::filesystem::path copies() const { return copies_folder(); }
    [[nodiscard]] bool no_copy_left() const {
        return copies().native().starts_with(cache.path().native()) &&
               (!std::filesystem::exists(copies()) || std::filesystem::is_empty(copies()));
    }
    std::string words() { return h.scalar("SELECT count(*) || ' ' || (SELECT count(*) FROM topics) FROM words"); }

    TempDir cache;
    TempDir folder;
    CommandHarness h;
};

// The two packages the flashcard program wrote (its 2.0 line, schema 11, and its current line,
// schema 18 in Zstandard with `unicase` names), as a learner brings them.
struct RealDeck {
    const char* file;
    std::vector<std::pair<std::string, std::int64_t>> decks;  // name, notes
    const char* note_type;
    std::vector<std::string> fields;
    std::vector<std::pair<std::string, std::string>> first_words;  // word, meaning
    std::int64_t added;
    std::int64_t topics;
};

std::filesystem::path real_deck(const char* file) { return std::filesystem::path(QUILLORY_REAL_DECKS) / file; }

TEST_F(DeckFiles, RealExportsPreviewAndImportAsTheProgramShowsThem) {
    const std::string intervals = "Music Intervals::";
    const RealDeck cases[] = {
        {"ap_gov_vocab_anki11.apkg",
         {{"Gov Vocab", 242}},
         "Basic (and reversed card)-5a339",
         {"Front", "Back"},
         {{"unalienable", "A human right based on nature or God."},
          {"Articles of Confederation", "A Weak constitution that governed America during the Revolutionary War."},
          {"Constitutional Convention", "Meeting in Philadelphia in 1787 that produced a new constitution."}},
         242,
         1},
        {"example_music_intervals.apkg",
         {{intervals + "1/ Easy - major 2nd, 3rd, perfect 5th", 59},
          {intervals + "2/ Middle - minor 2nd, perfect 4th, 6th, 7th", 82},
          {intervals + "3/ Hard - uncommon notes, aug / dim 4th, 5th, 7th", 97},
          {intervals + "4/ Chords - 9th, 11th, 13th", 102}},
         "Basic+",
         {"Front", "Back"},
         {{"The perfect 5th of C is...", "G"}, {"The major 3rd of C is...", "E"}, {"The major 2nd of C is...", "D"}},
         340,
         4},
    };
    for (const RealDeck& c : cases) {
        SCOPED_TRACE(c.file);
        CommandHarness book;
        const Json dry = answer_of(book.call("import_deck", args(real_deck(c.file), true)));
        std::vector<std::pair<std::string, std::int64_t>> decks;
        for (const Json& deck : dry.value("decks", Json::array())) decks.emplace_back(deck["name"], deck["notes"]);
        EXPECT_EQ(decks, c.decks);
        ASSERT_EQ(dry["noteTypes"].size(), 1U) << dry.dump();
        EXPECT_EQ(dry["noteTypes"][0]["name"], c.note_type);
        EXPECT_EQ(dry["noteTypes"][0]["fields"].get<std::vector<std::string>>(), c.fields);
        std::vector<std::pair<std::string, std::string>> previewed;
        for (const Json& word : dry["preview"]) {
            if (previewed.size() < c.first_words.size()) previewed.emplace_back(word["word"], word["meaning"]);
        }
        EXPECT_EQ(previewed, c.first_words);

        const Json imported = answer_of(book.call("import_deck", args(real_deck(c.file), false)));
        EXPECT_EQ(imported.value("added", -1), c.added) << imported.dump();
        EXPECT_EQ(imported.value("topics", -1), c.topics) << imported.dump();
        EXPECT_EQ(book.scalar("SELECT group_concat(word || '=' || meaning, ' | ') FROM (SELECT * FROM words ORDER BY id LIMIT 3)"),
                  c.first_words[0].first + "=" + c.first_words[0].second + " | " + c.first_words[1].first + "=" +
                      c.first_words[1].second + " | " + c.first_words[2].first + "=" + c.first_words[2].second);
        EXPECT_EQ(book.scalar("SELECT count(*) FROM words"), std::to_string(c.added));
    }
    EXPECT_TRUE(no_copy_left());
}

// Every schema between the oldest and the newest keeps decks and note types where its version
// of the flashcard program put them (JSON in `col` up to 14, tables from 15), its names
// `COLLATE unicase` from 14 on: each previews and imports as the oldest does.
TEST_F(DeckFiles, EverySchemaFromElevenToEighteenReadsAlike) {
    fx::Collection c;
    c.decks = {{1, "Default"}, {1001, "Langues::Français"}, {1002, "Cram", true}};
    c.types = {{2001, "Basic", {"Front", "Back"}}, {2002, "Cloze", {"Text", "Extra"}, true}};
    c.notes = {{3001, 2001, {"le chat", "the cat"}, {{4001, 0, 1001}}},
               {3002, 2002, {"{{c1::chien}} aboie", "dog"}, {{4002, 0, 1002, 1001}}},
               {3003, 2001, {"Ödland", "waste land"}, {{4003, 1, 1001}, {4004, 0, 1, 0, -1}}}};
    c.reviews = {{fx::moment_ms(20000, 3600), 4001, 3, 0}, {fx::moment_ms(20002, 3600), 4001, 1, 1},
                 {fx::moment_ms(20001, 3600), 4003, 3, 0}, {fx::moment_ms(20001, 7200), 4004, 4, 0}};
    const auto package = [&](int version) {
        const auto sqlite = folder.path() / ("schema" + std::to_string(version) + ".anki21");
        fx::write_schema_11(c, sqlite);
        if (version > 11) fx::convert_to_schema(sqlite, version);
        const auto path = folder.path() / ("schema" + std::to_string(version) + ".apkg");
        fx::write_zip(path, {{"collection.anki21", fx::read_bytes(sqlite)}, {"media", "{}"}});
        return path;
    };
    const std::string oldest_dry = h.call("import_deck", args(package(11), true));
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> decks;
    for (const Json& deck : answer_of(oldest_dry).value("decks", Json::array())) {
        decks.emplace_back(deck["name"], deck["notes"], deck["withHistory"]);
    }
    EXPECT_EQ(decks, (std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{{"Default", 1, 1}, {"Langues::Français", 2, 1}}));
    const std::string oldest = h.call("import_deck", args(package(11), false));
    const Json counts = answer_of(oldest);
    for (const auto& [key, value] : {std::pair{"topics", 2}, {"added", 3}, {"withHistory", 2}, {"known", 1}}) {
        EXPECT_EQ(counts.value(key, -1), value) << key << ": " << oldest;
    }
    const std::string oldest_words = h.scalar(
        "SELECT group_concat(w.word || '@' || w.topic || ':' || ifnull(m.grades, 0), ' | ') FROM words w "
        "LEFT JOIN word_memory m ON m.word_id = w.id");
    // The third note's first card (the lowest `ord`) is the suspended one in Default, and only its
    // review counts.
    EXPECT_EQ(oldest_words, "le chat@Langues::Français:2 | chien@Langues::Français:0 | Ödland@Default:1");
    for (const int version : {14, 15, 16, 17, 18}) {
        SCOPED_TRACE(version);
        CommandHarness book;
        EXPECT_EQ(book.call("import_deck", args(package(version), true)), oldest_dry);
        EXPECT_EQ(book.call("import_deck", args(package(version), false)), oldest);
        EXPECT_EQ(book.scalar("SELECT group_concat(w.word || '@' || w.topic || ':' || ifnull(m.grades, 0), ' | ') FROM words w "
                              "LEFT JOIN word_memory m ON m.word_id = w.id"),
                  oldest_words);
    }
}

// The flashcard program's collation compares names by their case folding, beyond ASCII too.
TEST(DeckUnicase, ComparesByCaseFolding) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"Deck", "deck", 0}, {"ÉCOLE", "école", 0}, {"Straße", "STRASSE", 0}, {"ΣΟΦΙΑ", "σοφια", 0},
        {"a", "B", -1},      {"b", "A", 1},         {"", "a", -1},          {"日本", "日本", 0},
    };
    for (const auto& [a, b, order] : cases) {
#ifdef _WIN32
        // The system's simple case mapping leaves ß as it is.
        if (std::string_view(a) == "Straße") continue;
#endif
        EXPECT_EQ(dk::compare_case_folded(a, b), order) << a << " " << b;
    }
}

// Files that would make the reader compute, or read without end, refused before a row is read.
TEST_F(DeckFiles, ComputedColumnsAndVirtualTablesAreRefusedBeforeARowIsRead) {
    ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
    fx::Collection small;
    small.decks = {{1, "Default"}};
    small.types = {{2, "Basic", {"Front", "Back"}}};
    small.notes = {{3, 2, {"cat", "chat"}, {{4, 0, 1}}}};
    struct Case {
        const char* name;
        const char* sql;  // run on a schema-11 collection of one note
    };
    const Case cases[] = {
        // A field of a gigabyte computed from a few bytes each time it is read.
        {"generated column", "ALTER TABLE notes ADD COLUMN big text GENERATED ALWAYS AS (printf('%.*c', 1000000000, 'x')) VIRTUAL"},
        {"stored generated column", "CREATE TABLE extra (a integer, b integer GENERATED ALWAYS AS (a * 2) STORED)"},
        {"generated column in a table the reader never reads",
         "ALTER TABLE graves ADD COLUMN g text GENERATED ALWAYS AS (replace(replace(printf('%.*c', 9999, 'x'), 'x', 'xx'), 'x', 'xx'))"},
        // A virtual table of a module the file names: its rows are made by code.
        {"virtual table",
         "PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES ('table', 'v', 'v', 0, "
         "'CREATE VIRTUAL TABLE v USING generate_series'); PRAGMA writable_schema = OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sqlite = folder.path() / "hostile.anki2";
        fx::write_schema_11(small, sqlite);
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path_to_utf8(sqlite).c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        const auto path = folder.path() / "hostile.apkg";
        fx::write_zip(path, {{"collection.anki2", fx::read_bytes(sqlite)}});
        for (const bool dry_run : {true, false}) {
            EXPECT_EQ(h.call("import_deck", args(path, dry_run)), "error " + to_json_text(dk::computed_columns));
        }
        EXPECT_EQ(words(), "1 1");
        EXPECT_TRUE(no_copy_left());
    }
}

// Each bound with its own text, met by a collection one over it; the counts are taken from the
// tables' trees before the quick check reads the file.
TEST_F(DeckFiles, NotesCardsReviewsAndTextAreBounded) {
    fx::Collection c;
    c.decks = {{1, "Default"}};
    c.types = {{2, "Basic", {"Front", "Back"}}};
    for (std::int64_t i = 0; i < 4; ++i) {
        c.notes.push_back({10 + i, 2, {"w" + std::to_string(i), std::string(1000, 'm')}, {{20 + i, 0, 1}, {30 + i, 1, 1}}});
        c.reviews.push_back({fx::moment_ms(20000, i), 20 + i, 3, 0});
    }
    const auto package = fx::legacy_package(c, folder.path());
    struct Case {
        dk::Limits limits;
        const char* text;  // null: read whole
    };
    const auto limits = [](std::int64_t notes, std::int64_t cards, std::int64_t reviews, std::uint64_t bytes) {
        dk::Limits l;
        l.notes = notes;
        l.cards = cards;
        l.reviews = reviews;
        l.read_bytes = bytes;
        return l;
    };
    const Case cases[] = {
        {limits(4, 8, 4, 4500), nullptr},
        {limits(3, 8, 4, 1U << 20), "The deck is too large: it has over 3 notes"},
        {limits(4, 7, 4, 1U << 20), "The deck is too large: it has over 7 cards"},
        {limits(4, 8, 3, 1U << 20), "The deck is too large: it has over 3 reviews"},
        // The note types' and decks' JSON and three notes' fields fit, the fourth's do not.
        {limits(4, 8, 4, 3500), "The deck is too large: its collection holds over 3500 bytes of text"},
    };
    for (const Case& bound : cases) {
        auto unpacked = dk::unpack_deck(package, bound.limits);
        ASSERT_TRUE(unpacked) << unpacked.error();
        auto collection = dk::Collection::open(unpacked->collection, bound.limits);
        std::int64_t notes = 0;
        Result<void> read = collection ? collection->for_each_note([&](const dk::Note&) -> Result<void> {
            ++notes;
            return {};
        })
                                       : Result<void>(std::move(collection).take_error());
        if (bound.text == nullptr) {
            EXPECT_TRUE(read) << read.error();
            EXPECT_EQ(notes, 4);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), bound.text);
        }
    }
}

// A cancel is seen inside whatever runs: inflating, SQLite's check and reads, the walk over the
// notes, the replay of one note's reviews. Each answers the cancel's text and leaves nothing.
TEST_F(DeckFiles, ACancelEndsEveryPhaseWhereItIs) {
    fx::Collection c;
    c.decks = {{1, "Default"}};
    c.types = {{2, "Basic", {"Front", "Back"}}};
    for (std::int64_t i = 0; i < 50; ++i) c.notes.push_back({10 + i, 2, {"w" + std::to_string(i), "m"}, {{1000 + i, 0, 1}}});
    for (std::int64_t r = 0; r < 5000; ++r) c.reviews.push_back({fx::moment_ms(20000 + r, 0), 1000, 3, 1});
    const auto package = fx::current_package(c, folder.path());
    std::atomic<bool> cancel{true};
    {
        auto unpacked = dk::unpack_deck(package, {}, &cancel);
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error(), dk::cancelled);
    }
    {
    auto unpacked = dk::unpack_deck(package);
    ASSERT_TRUE(unpacked);
    {
        auto opened = dk::Collection::open(unpacked->collection, {}, &cancel);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), dk::cancelled);
    }
    cancel = false;
    auto collection = dk::Collection::open(unpacked->collection, {}, &cancel);
    ASSERT_TRUE(collection) << collection.error();
    // The walk: the cancel comes while the first note is handled; no second note follows.
    int handed = 0;
    std::vector<dk::Review> reviews;
    auto walked = collection->for_each_note([&](const dk::Note& note) -> Result<void> {
        ++handed;
        reviews = note.reviews;
        cancel = true;
        return {};
    });
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), dk::cancelled);
    EXPECT_EQ(handed, 1);
    // The replay: the cancel comes with the tenth review's day; the eleventh is never graded.
    ASSERT_EQ(reviews.size(), 5000U);
    cancel = false;
    int days = 0;
    const auto history = dk::replay(reviews, 0.9, [&](std::time_t when) {
        if (++days == 10) cancel = true;
        return learning::LocalMoment{static_cast<std::int64_t>(when) / 86400, 0};
    }, learning::default_weights, &cancel);
    EXPECT_EQ(days, 10);
    EXPECT_EQ(history.grades.size(), 10U);
    }
    EXPECT_TRUE(no_copy_left());
}

// A preview is cancelled as an import is: the one waiting for the book answers the cancel, and
// the next import runs.
TEST_F(DeckFiles, APreviewIsCancelledByTheCancelCommand) {
    fx::Collection c;
    c.decks = {{1, "Default"}};
    c.types = {{2, "Basic", {"Front", "Back"}}};
    for (std::int64_t i = 0; i < 20; ++i) c.notes.push_back({10 + i, 2, {"w" + std::to_string(i), "m"}, {{1000 + i, 0, 1}}});
    const auto package = fx::legacy_package(c, folder.path());
    std::string answer;
    {
        // The preview reads the book once its copy is made; the book is held until the cancel.
        std::optional<Result<DbState::Guard>> held(h.db().lock());
        std::thread preview([&] { answer = h.call("import_deck", args(package, true)); });
        while (!std::filesystem::exists(copies()) || std::filesystem::is_empty(copies())) std::this_thread::yield();
        EXPECT_EQ(h.call("cancel_deck_import"), "ok null");
        held.reset();
        preview.join();
    }
    EXPECT_EQ(answer, "error " + to_json_text(dk::cancelled));
    EXPECT_TRUE(no_copy_left());
    EXPECT_NE(h.call("import_deck", args(package, true)).find(R"({"name":"Default","notes":20,)"), std::string::npos);
}

}  // namespace
}  // namespace quillory::test
