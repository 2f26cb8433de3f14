// Flashcard decks: fields as plain text, the history replayed, packages of both schemas read
// and imported through "import_deck" on a real store, and hostile files refused untouched.
#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

#include "db/deck_imports.hpp"
#include "db/operations.hpp"
#include "db/reviews.hpp"
#include "decks/deck_archive.hpp"
#include "decks/deck_platform.hpp"
#include "decks/field_text.hpp"
#include "decks/history.hpp"
#include "support/command_harness.hpp"
#include "support/deck_fixtures.hpp"
#include "support/deck_store_cases.hpp"
#include "core/text_bounds.hpp"
#include "core/utf8.hpp"

namespace quillory::test {
namespace {

namespace fx = test::decks;

// Counted in days since 1970-01-01, as utc() counts them below, so an expected day can be written
// as first_day plus an offset.
constexpr std::int64_t first_day = 20000;  // 2024-10-04

// Where the reader makes its private copies (the user's cache folder, as the test points it).
std::filesystem::path copies_folder() {
    std::error_code unknown;
    return quillory::decks::private_copies_folder(unknown);
}

TEST(DeckFieldText, TurnsHtmlIntoPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {"cat", "cat"},
        {"  two   words ", "two words"},
        {"<b>le chat</b>&nbsp;", "le chat"},
        {"the cat<br>feline", "the cat\nfeline"},
        {"<div>one</div><div>two</div>", "one\ntwo"},
        {"<p>a</p><p></p><p></p><p>b</p>", "a\n\nb"},
        {"line\nbreaks in\tsource", "line breaks in source"},
        {"&lt;tag&gt; &amp; co &eacute;t&#233;", "<tag> & co été"},
        {"chat [sound:chat.mp3]", "chat"},
        {"[sound:a.mp3][sound:b.mp3]", ""},
        {"<img src=\"x.jpg\">picture", "picture"},
        {"<img src='a.png'>", ""},
        {"<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
        {"<style>b{}</style><script>x()</script>shown", "shown"},
        {"unclosed <b>bold", "unclosed bold"},
        {"5 < 6 & 7 > 3", "5 < 6 & 7 > 3"},
        {"日本語<br/>にほんご", "日本語\nにほんご"},
        // A reference spelt across the join of two others' remains, and one never closed.
        {"[sound[sound:a.mp3]:b.mp3]x", "x"},
        {"[sound:a.mp3 and on", "[sound:a.mp3 and on"},
        // Readings: after their base text in parentheses, never run into it.
        {"<ruby>漢字<rt>かんじ</rt></ruby>", "漢字（かんじ）"},
        {"<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>を", "漢字（かんじ）を"},
        {"<ruby>東京<rp>(</rp><rt>とうきょう</rt><rp>)</rp></ruby>", "東京（とうきょう）"},
        {" 東京[とうきょう]", "東京（とうきょう）"},
        {"私は 東京[とうきょう]に 住[す]む", "私は東京（とうきょう）に住（す）む"},
        {"array[i], a word [noun] and 東京[]", "array[i], a word [noun] and 東京[]"},
        // Table cells side by side, an empty one left out; rows on lines of their own.
        {"<table><tr><td>der Hund</td><td></td><td>die Hunde</td></tr><tr><th>a</th><th> b </th></tr></table>",
         "der Hund · die Hunde\na · b"},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(quillory::decks::field_text(html), text) << html;

    const std::pair<const char*, const char*> without_readings[] = {
        {"<ruby>漢字<rt>かんじ</rt></ruby>です", "漢字です"},
        {"私は 東京[とうきょう]に", "私は東京に"},
    };
    for (const auto& [html, text] : without_readings) {
        EXPECT_EQ(quillory::decks::field_text(html, quillory::decks::Readings::left_out), text) << html;
    }
}

TEST(DeckFieldText, TakesTheLowestClozeAsTheWord) {
    struct Case {
        const char* html;
        const char* word;
        const char* meaning;
        const char* text;  // as the field chooser shows it
    };
    const Case cases[] = {
        {"{{c1::chien::animal}} aboie {{c2::fort}}", "chien", "[animal] aboie fort", "chien aboie fort"},
        {"{{c1::Hund}} bellt", "Hund", "[\u2026] bellt", "Hund bellt"},
        {"{{c2::a}} and {{c1::b}} and {{c1::c}}", "b, c", "a and [\u2026] and [\u2026]", "a and b and c"},
        {"{{c1::<b>gras</b>}}&nbsp;!", "gras", "[\u2026] !", "gras !"},
        {"no cloze here", "", "no cloze here", "no cloze here"},
        {"{{c::broken}} {{c1::unclosed", "", "{{c::broken}} {{c1::unclosed", "{{c::broken}} {{c1::unclosed"},
        // Nested: the outer answer whole, without braces; the inner hint never shown.
        {"{{c1::der {{c2::große::adj}} Hund}} bellt", "der große Hund", "[\u2026] bellt", "der große Hund bellt"},
        {"{{c2::der {{c1::große}} Hund}} bellt", "große", "der [\u2026] Hund bellt", "der große Hund bellt"},
        // A note whose deletions start at c2.
        {"{{c2::zwei}} und {{c3::drei}}", "zwei", "[\u2026] und drei", "zwei und drei"},
        // Brackets of the deletion are never read as a reading, nor is a reading lost in one.
        {"犬{{c1::いぬ}}", "いぬ", "犬[\u2026]", "犬いぬ"},
        {"{{c1:: 東京[とうきょう]}}へ", "東京（とうきょう）", "[\u2026]へ", "東京（とうきょう）へ"},
        {"{{c1::a}} }} {{c1::b", "a", "[\u2026] }} {{c1::b", "a }} {{c1::b"},
    };
    for (const auto& c : cases) {
        const auto cloze = quillory::decks::cloze_text(c.html);
        EXPECT_EQ(cloze.word, c.word) << c.html;
        EXPECT_EQ(cloze.meaning, c.meaning) << c.html;
        EXPECT_EQ(cloze.text, c.text) << c.html;
    }
}

// Fields a stranger's deck may hold to make cleaning quadratic: each is read in one pass and
// gives its plain text. Their times are the deck benchmark's.
TEST(DeckFieldText, HostileFieldsAreCleanedInOnePass) {
    constexpr std::size_t size = 16U << 20U;
    const auto repeated = [&](std::string_view piece) {
        std::string out;
        out.reserve(size + piece.size());
        while (out.size() < size) out.append(piece);
        return out;
    };
    std::string nested = repeated("{{c1::");
    const std::size_t depth = nested.size() / 6;
    nested.append("x");
    for (std::size_t i = 0; i < depth; ++i) nested.append("}}");

    const std::string sounds = repeated("[sound:");
    const std::string brackets = repeated("東京[x");
    const std::string openings = repeated("{{c1::");
    EXPECT_EQ(quillory::decks::field_text(repeated("[sound:]")), "");
    EXPECT_EQ(quillory::decks::field_text(sounds), sounds);
    EXPECT_EQ(quillory::decks::field_text(brackets), brackets);
    const auto open = quillory::decks::cloze_text(openings);
    EXPECT_EQ(open.word, "");
    EXPECT_EQ(open.meaning, openings);
    const auto deep = quillory::decks::cloze_text(nested);
    EXPECT_EQ(deep.word, "x");
    EXPECT_EQ(deep.meaning, "[\u2026]");

    // A cancel stops the cleaning: what comes back is cut short.
    const std::atomic<bool> cancel{true};
    EXPECT_LT(quillory::decks::field_text(sounds, quillory::decks::Readings::after, &cancel).size(), sounds.size());
}

// The local time of these checks is UTC, so the learning day is plain to see.
learning::LocalMoment utc(std::time_t when) {
    // Whole days since the epoch and the seconds into the day. The division truncates, which is
    // right for the times used here, all after 1970.
    const auto seconds = static_cast<std::int64_t>(when);
    return {seconds / 86400, seconds % 86400};
}

TEST(DeckHistory, ReplaysGradesOnTheirLearningDays) {
    using quillory::decks::Review;
    // Of five reviews three count. 23:00 on the first day and 03:00 on the next share a learning
    // day, because the small hours still belong to the day before.
    const std::vector<Review> reviews = {
        {fx::moment_ms(first_day, 23 * 3600), 3, 0},      // a late evening...
        {fx::moment_ms(first_day + 1, 3 * 3600), 1, 0},   // ...and the small hours after: one day
        {fx::moment_ms(first_day + 1, 5 * 3600), 0, 1},   // no ease: left out
        {fx::moment_ms(first_day + 3, 12 * 3600), 4, 4},  // a manual reschedule: left out
        {fx::moment_ms(first_day + 4, 12 * 3600), 2, 1},
    };
    const auto history = quillory::decks::replay(reviews, 0.9, utc);

    // The expected memory is chained from the learning functions themselves, so this checks which
    // reviews replay keeps and how many days it puts between them, not the formulas. The gaps are
    // 0 days for the 03:00 review and 4 for the last one, counted from first_day.
    const auto first = learning::first_memory(learning::Grade::Good);
    const auto same_day = learning::next_memory(first, 0, learning::Grade::Again);
    const auto later = learning::next_memory(same_day, 4, learning::Grade::Hard);
    ASSERT_EQ(history.grades.size(), 3U);
    EXPECT_EQ(history.grades[0].day, first_day);
    // The first grade has no memory before it; later ones carry the state they started from, which
    // line by line must match the chain above.
    EXPECT_FALSE(history.grades[0].before);
    EXPECT_EQ(history.grades[1].day, first_day);
    EXPECT_EQ(history.grades[1].elapsed_days, 0);
    EXPECT_EQ(history.grades[2].day, first_day + 4);
    EXPECT_EQ(history.grades[2].elapsed_days, 4);
    EXPECT_EQ(history.grades[2].before->stability, same_day.stability);
    ASSERT_TRUE(history.memory);
    EXPECT_EQ(history.memory->stability, later.stability);
    EXPECT_EQ(history.memory->difficulty, later.difficulty);
    // The same-day Again counts both as a grade and as a lapse; the two left-out reviews count as
    // neither.
    EXPECT_EQ(history.memory->grades, 3);
    EXPECT_EQ(history.memory->lapses, 1);
    EXPECT_EQ(history.memory->due_day, first_day + 4 + learning::interval_days(later.stability, 0.9));

    // A history of nothing but a manual reschedule gives no memory at all, so such a word stays
    // ungraded.
    EXPECT_FALSE(quillory::decks::replay(std::vector<Review>{{fx::moment_ms(first_day, 0), 0, 4}}, 0.9, utc).memory);
}

// Every branch a deck may take: nested and filtered decks, a deck without notes, a reverse
// card, cloze, HTML and entities, sound and image references, a suspended card, a note of one
// field, a word the book has, a word of nothing but an image, fields that are not UTF-8, a
// same-day review and a manual reschedule.
fx::Collection sample_collection() {
    fx::Collection c;
    // Only 1001 and 1002 end up with notes: Default and Empty hold no card, and the one card lying
    // in the filtered deck 1003 is counted under its home deck. The dry run therefore lists two
    // decks.
    c.decks = {{1, "Default"}, {1001, "Japanese::Core 2k"}, {1002, "French"}, {1003, "Cram", true}, {1004, "Empty"}};
    c.types = {{2001, "Basic", {"Front", "Back"}},
               {2002, "Basic (and reversed card)", {"Front", "Back"}},
               {2003, "Cloze", {"Text", "Back Extra"}, true},
               {2004, "Single", {"Word"}}};
    // Card 4004 lies in the filtered deck 1003 and names 1002 as its home, so "chien" is expected
    // under French. Card 4005 is the suspended one, and its word is expected among the known
    // words. Card 4003 is the reverse card of the note that 4002 belongs to.
    c.notes = {
        {3001, 2001, {"猫", "cat"}, {{4001, 0, 1001}}},
        {3002, 2002, {"<b>le chat</b>&nbsp;", R"(the cat<br>feline [sound:chat.mp3]<img src="x.jpg">)"},
         {{4002, 0, 1002}, {4003, 1, 1002}}},
        {3003, 2003, {"{{c1::chien::animal}} aboie {{c2::fort}}", "<div>Back</div>"}, {{4004, 0, 1003, 1002}}},
        {3004, 2004, {"一"}, {{4005, 0, 1001, 0, -1}}},
        {3005, 2001, {"&lt;tag&gt; &amp; co", "entities"}, {{4006, 0, 1002}}},
        {3006, 2001, {"bonjour", "hello"}, {{4007, 0, 1002}}},
        {3007, 2001, {"<img src='a.png'>", "picture only"}, {{4008, 0, 1001}}},
        // Not UTF-8: a note without a word.
        {3008, 2001, {"caf\xE9", "Latin-1"}, {{4009, 0, 1001}}},
    };
    // Takes a day offset and an hour: at(3, 12) is noon, three days after first_day.
    const auto at = [](std::int64_t day, std::int64_t hour) { return fx::moment_ms(first_day + day, hour * 3600); };
    // The reverse card 4003 is reviewed a day before 4002, so counting it by mistake would shift
    // the first grade of "le chat" and show up in the comparison. Card 4006 has only a manual
    // reschedule, which leaves its word without history.
    c.reviews = {
        {at(0, 12), 4001, 3, 0}, {at(0, 13), 4001, 1, 0},  {at(3, 12), 4001, 3, 1}, {at(10, 12), 4001, 2, 1},
        {at(11, 12), 4001, 0, 4}, {at(20, 12), 4001, 4, 1}, {at(0, 12), 4003, 3, 0}, {at(1, 12), 4002, 3, 0},
        {at(2, 12), 4004, 1, 0}, {at(2, 14), 4004, 3, 3},   {at(5, 12), 4006, 0, 4},
    };
    return c;
}

enum class Format { Legacy, Current };

std::filesystem::path package_of(Format format, const fx::Collection& collection, const std::filesystem::path& folder) {
    return format == Format::Legacy ? fx::legacy_package(collection, folder) : fx::current_package(collection, folder);
}

// Builds the command's arguments. `rest` is a JSON object whose keys replace the defaults; with
// decks and fields left null, every deck is taken and each note type's fields are used in their
// default roles.
std::string args(const std::filesystem::path& path, bool dry_run, const std::string& rest = "") {
    Json out = {{"path", path_to_utf8(path)}, {"dryRun", dry_run}, {"decks", nullptr}, {"fields", nullptr}};
    if (!rest.empty()) out.update(Json::parse(rest));
    return to_json_text(out);
}

// A word's grade log and memory as comparable text, through SQL on the harness's store.
std::string history_of(CommandHarness& h, const std::string& word) {
    // The word goes into the SQL text as it is, so callers must pass one without a single quote.
    const std::string id = "(SELECT id FROM words WHERE word = '" + word + "')";
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values. The ifnull calls matter: joining NULL with || gives NULL, and group_concat skips
    // NULL rows, so a first grade, which has nothing before it, would vanish from the text.
    return h.scalar(
               "SELECT group_concat(grade || ' ' || day || ' ' || ifnull(elapsed_days, '-') || ' ' || "
               "ifnull(printf('%.17g', stability_before), '-') || ' ' || ifnull(printf('%.17g', difficulty_before), '-') || ' ' || "
               "ifnull(last_day_before, '-') || ' ' || ifnull(due_day_before, '-') || ' ' || ifnull(grades_before, '-') || ' ' || "
               "ifnull(lapses_before, '-'), '; ') FROM (SELECT * FROM grade_log WHERE word_id = " + id + " ORDER BY id)") +
           " => " +
           h.scalar("SELECT printf('%.17g %.17g', stability, difficulty) || ' ' || last_day || ' ' || due_day || ' ' || grades || "
                    "' ' || lapses FROM word_memory WHERE word_id = " + id);
}

// The same word graded in this program on the days the reviews fell on.
std::string graded_here(const std::string& word, const std::vector<std::pair<std::int64_t, int>>& reviews) {
    // A fresh store of its own, so the word added here gets id 1, the id given to grade_word
    // below.
    CommandHarness h;
    EXPECT_EQ(h.call("add_word", to_json_text(Json{{"word", word}, {"meaning", "m"}, {"topic", "t"}})), "ok null");
    {
        // The block gives the connection back before history_of queries the same store.
        auto connection = h.db().lock();
        for (const auto& [at_ms, ease] : reviews) {
            // The day comes from the machine's local time, so the result depends on its time zone
            // and matches the import only if that reckons days the same way.
            const auto day = learning::learning_day(platform::local_moment(static_cast<std::time_t>(at_ms / 1000)));
            EXPECT_TRUE(db::grade_word(**connection, 1, static_cast<learning::Grade>(ease), day));
        }
    }
    return history_of(h, word);
}

// Runs each test on both package formats, against a book that already holds "bonjour", so one note
// of the sample is a duplicate. The package is written into `folder`, which lives as long as the
// test.
class DeckImport : public ::testing::TestWithParam<Format> {
protected:
    // "bonjour" goes in before any import, which makes French the first topic and leaves the
    // second place to Japanese::Core 2k.
    void SetUp() override {
        ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
        package = package_of(GetParam(), sample_collection(), folder.path());
    }
    TempDir folder;
    CommandHarness h;
    std::filesystem::path package;
};

TEST_P(DeckImport, DryRunListsDecksNoteTypesAndAPreview) {
    // Each note type with its notes and the first words it gives; a cloze's sample as text.
    EXPECT_EQ(h.call("import_deck", args(package, true)),
              "ok " R"j({"decks":[{"name":"French","notes":4,"withHistory":2,"present":1,"repeated":0},)j"
              R"j({"name":"Japanese::Core 2k","notes":4,"withHistory":1,"present":0,"repeated":0}],)j"
              R"j("noteTypes":[{"name":"Basic","fields":["Front","Back"],"sample":["猫","cat"],"notes":5,)j"
              R"j("preview":[{"word":"猫","meaning":"cat","topic":"Japanese::Core 2k"},{"word":"<tag> & co","meaning":"entities","topic":"French"}]},)j"
              R"j({"name":"Basic (and reversed card)","fields":["Front","Back"],"sample":["le chat","the cat\nfeline"],"notes":1,)j"
              R"j("preview":[{"word":"le chat","meaning":"the cat\nfeline","topic":"French"}]},)j"
              R"j({"name":"Cloze","fields":["Text","Back Extra"],"sample":["chien aboie fort","Back"],"notes":1,)j"
              R"j("preview":[{"word":"chien","meaning":"[animal] aboie fort\nBack","topic":"French"}]},)j"
              R"j({"name":"Single","fields":["Word"],"sample":["一"],"notes":1,"preview":[{"word":"一","meaning":"","topic":"Japanese::Core 2k"}]}],)j"
              R"j("preview":[{"word":"猫","meaning":"cat","topic":"Japanese::Core 2k"},)j"
              R"j({"word":"le chat","meaning":"the cat\nfeline","topic":"French"},)j"
              R"j({"word":"chien","meaning":"[animal] aboie fort\nBack","topic":"French"},)j"
              R"j({"word":"一","meaning":"","topic":"Japanese::Core 2k"},)j"
              R"j({"word":"<tag> & co","meaning":"entities","topic":"French"}]})j");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words"), "1");
}

TEST_P(DeckImport, ImportsWordsWithTheirHistoryAsMemory) {
    EXPECT_EQ(h.call("import_deck", args(package, false)),
              R"(ok {"topics":1,"added":5,"duplicates":1,"withHistory":3,"known":1,"skipped":2,"media":2,"repeated":0})");
    EXPECT_EQ(h.scalar("SELECT group_concat(word || '=' || meaning || '@' || topic, ' | ') FROM (SELECT * FROM words ORDER BY id)"),
              "bonjour=hello@French | 猫=cat@Japanese::Core 2k | le chat=the cat\nfeline@French | "
              "chien=[animal] aboie fort\nBack@French | 一=@Japanese::Core 2k | <tag> & co=entities@French");
    EXPECT_EQ(h.scalar("SELECT group_concat(topic || ':' || is_active, ' ') FROM (SELECT * FROM topics ORDER BY id)"),
              "French:0 Japanese::Core 2k:0");
    EXPECT_EQ(h.scalar("SELECT group_concat(w.word) FROM known_words k JOIN words w ON w.id = k.word_id"), "一");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM word_memory"), "3");
    EXPECT_EQ(h.scalar("SELECT (SELECT count(*) FROM deck_import_added_words) + (SELECT count(*) FROM deck_import_runs)"), "0");

    // Same grades on the same learning days give the same memory and log as grading here; the
    // manual reschedule, the reverse card's review and the reviewless ease count for nothing.
    const auto at = [](std::int64_t day, std::int64_t hour) { return fx::moment_ms(first_day + day, hour * 3600); };
    EXPECT_EQ(history_of(h, "猫"), graded_here("猫", {{at(0, 12), 3}, {at(0, 13), 1}, {at(3, 12), 3}, {at(10, 12), 2}, {at(20, 12), 4}}));
    EXPECT_EQ(history_of(h, "le chat"), graded_here("le chat", {{at(1, 12), 3}}));
    EXPECT_EQ(history_of(h, "chien"), graded_here("chien", {{at(2, 12), 1}, {at(2, 14), 3}}));
    EXPECT_EQ(h.scalar("SELECT graded_at FROM grade_log WHERE word_id = (SELECT id FROM words WHERE word = 'le chat')"),
              db::utc_timestamp(at(1, 12) / 1000));

    // The words' Due dates reach the word book as those of graded words.
    const auto memories = h.call("get_word_memory", R"({"topicId":2})");
    EXPECT_NE(memories.find(R"("due":")"), std::string::npos) << memories;

    // A second import finds every word present.
    EXPECT_EQ(h.call("import_deck", args(package, false)),
              R"(ok {"topics":0,"added":0,"duplicates":6,"withHistory":0,"known":0,"skipped":2,"media":2,"repeated":0})");
}

TEST_P(DeckImport, ImportsTheChosenDecksAndFields) {
    // The dry run still counts every deck; its preview holds the chosen ones.
    const std::string dry = h.call("import_deck", args(package, true, R"({"decks":["French"]})"));
    EXPECT_NE(dry.find(R"({"name":"Japanese::Core 2k","notes":4,"withHistory":1,"present":0,"repeated":0})"), std::string::npos) << dry;
    EXPECT_NE(dry.find(R"j("preview":[{"word":"le chat","meaning":"the cat\nfeline","topic":"French"},)j"), std::string::npos) << dry;

    EXPECT_EQ(h.call("import_deck", args(package, false, R"({"decks":["Japanese::Core 2k"],"fields":{"Basic":{"word":1,"meaning":0}}})")),
              R"(ok {"topics":1,"added":3,"duplicates":0,"withHistory":1,"known":1,"skipped":1,"media":2,"repeated":0})");
    EXPECT_EQ(h.scalar("SELECT group_concat(word || '=' || meaning, ' | ') FROM words WHERE topic = 'Japanese::Core 2k'"),
              "cat=猫 | 一= | picture only=");
}

TEST_P(DeckImport, LeavesTheNoteTypesLeftOut) {
    // A type left out is still listed, to be taken again, with no words to preview.
    const std::string dry = h.call("import_deck", args(package, true, R"({"leftOutTypes":["Basic"]})"));
    EXPECT_NE(dry.find(R"("sample":["猫","cat"],"notes":5,"preview":[]})"), std::string::npos) << dry;
    EXPECT_EQ(dry.find(R"("word":"猫")"), std::string::npos) << dry;

    EXPECT_EQ(h.call("import_deck", args(package, false, R"({"leftOutTypes":["Basic","Cloze"]})")),
              R"(ok {"topics":1,"added":2,"duplicates":0,"withHistory":1,"known":1,"skipped":0,"media":2,"repeated":0})");
    EXPECT_EQ(h.scalar("SELECT group_concat(word, ' ') FROM (SELECT * FROM words ORDER BY id)"), "bonjour le chat 一");
}

// The suffix names the schema in the test's output, so a failure shows which format broke.
INSTANTIATE_TEST_SUITE_P(BothSchemas, DeckImport, ::testing::Values(Format::Legacy, Format::Current),
                         [](const auto& param_info) { return param_info.param == Format::Legacy ? "Schema11" : "Schema18"; });

// Fields as learners' decks hold them and the words they give: readings, nested and late
// clozes, tables, text in either Unicode form; the words the book had and those the deck holds
// twice counted apart; a field of megabytes skipped before it is cleaned.
TEST(DeckImportFields, GiveTheWordsALearnerReads) {
    struct Row {
        std::int64_t type;  // 1 Basic, 2 Cloze
        std::vector<std::string> fields;
        const char* word;  // nullptr: not added
        const char* meaning;
    };
    std::string nested;
    for (std::size_t i = 0; i < 1'500'000; ++i) nested.append("{{c1::");
    nested.append("x");
    for (std::size_t i = 0; i < 1'500'000; ++i) nested.append("}}");
    const std::string composed = "caf\u00e9";
    const std::string decomposed = "cafe\u0301";
    const std::vector<Row> rows = {
        {1, {"<ruby>漢字<rt>かんじ</rt></ruby>", "Chinese characters"}, "漢字（かんじ）", "Chinese characters"},
        {1, {" 東京[とうきょう]", "<ruby>首都<rt>しゅと</rt></ruby>"}, "東京（とうきょう）", "首都（しゅと）"},
        {1, {"<table><tr><td>der Hund</td><td>die Hunde</td></tr></table>", "dog"}, "der Hund · die Hunde", "dog"},
        {2, {"{{c1::der {{c2::große}} Hund}} bellt", ""}, "der große Hund", "[\u2026] bellt"},
        {2, {"{{c2::zwei}} und {{c3::drei}}", "Zahlen"}, "zwei", "[\u2026] und drei\nZahlen"},
        {1, {decomposed, "coffee"}, nullptr, nullptr},            // the book has it, typed
        {1, {decomposed + " au lait", "milk coffee"}, "café au lait", "milk coffee"},
        {1, {"<b>漢字</b><ruby><rt>かんじ</rt></ruby>", "Chinese characters"}, nullptr, nullptr},  // twice
        {1, {"<ruby>漢字<rt>かんじ</rt></ruby>", "Chinese characters"}, nullptr, nullptr},        // twice
        {2, {nested, ""}, nullptr, nullptr},                     // skipped
    };
    fx::Collection c;
    c.decks = {{1, "Deck"}};
    c.types = {{1, "Basic", {"Front", "Back"}}, {2, "Cloze", {"Text", "Back Extra"}, true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i);
        c.notes.push_back({100 + id, rows[i].type, rows[i].fields, {{200 + id, 0, 1}}});
    }
    TempDir folder;
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", to_json_text(Json{{"word", composed}, {"meaning", "coffee"}, {"topic", "Deck"}})), "ok null");
    const auto package = fx::current_package(c, folder.path());
    const std::string dry = h.call("import_deck", args(package, true));
    EXPECT_NE(dry.find(R"({"name":"Deck","notes":10,"withHistory":0,"present":1,"repeated":2})"), std::string::npos) << dry;
    EXPECT_EQ(h.call("import_deck", args(package, false)),
              R"(ok {"topics":0,"added":6,"duplicates":1,"withHistory":0,"known":0,"skipped":1,"media":2,"repeated":2})");
    std::string expected = composed + "=coffee";
    for (const Row& row : rows) {
        if (row.word != nullptr) expected.append(" | ").append(row.word).append("=").append(row.meaning);
    }
    EXPECT_EQ(h.scalar("SELECT group_concat(word || '=' || meaning, ' | ') FROM (SELECT * FROM words ORDER BY id)"), expected);

    // Readings left out, as the dialog may ask.
    CommandHarness other;
    EXPECT_EQ(other.call("import_deck", args(package, false, R"({"readings":"leftOut"})")),
              R"(ok {"topics":1,"added":7,"duplicates":0,"withHistory":0,"known":0,"skipped":1,"media":2,"repeated":2})");
    EXPECT_EQ(other.scalar("SELECT group_concat(word || '=' || meaning, ' | ') FROM (SELECT * FROM words WHERE word GLOB '*[京字]*' ORDER BY id)"),
              "漢字=Chinese characters | 東京=首都");
    EXPECT_EQ(other.call("import_deck", args(package, true, R"({"readings":"above"})")),
              R"(error "invalid args `readings` for command `import_deck`: expected \"after\" or \"leftOut\"")");
}

// Every text the book stores is composed (NFC), whichever way it came: typed, edited, listed.
TEST(StoredText, IsComposed) {
    CommandHarness h;
    const std::string composed = "caf\u00e9";
    const std::string decomposed = "cafe\u0301";
    ASSERT_EQ(h.call("add_word", to_json_text(Json{{"word", decomposed}, {"meaning", decomposed}, {"topic", decomposed}})), "ok null");
    ASSERT_EQ(h.call("import_words", to_json_text(Json{{"text", decomposed + ",list\n"}, {"topic", nullptr}, {"dryRun", false}})).rfind("ok ", 0), 0U);
    EXPECT_EQ(h.scalar("SELECT group_concat(word || '|' || meaning || '|' || topic, ' ') FROM (SELECT * FROM words ORDER BY id)"),
              composed + "|" + composed + "|" + composed + " " + composed + "|list|general");
    ASSERT_EQ(h.call("update_word", to_json_text(Json{{"id", 1}, {"word", "the" + std::string("\u0301")}, {"meaning", decomposed}})), "ok null");
    EXPECT_EQ(h.scalar("SELECT word || '|' || meaning FROM words WHERE id = 1"), "th\u00e9|" + composed);
    ASSERT_EQ(h.call("rename_topic", to_json_text(Json{{"id", 1}, {"name", "Caf" + std::string("E\u0301")}})), "ok null");
    EXPECT_EQ(h.scalar("SELECT group_concat(topic) FROM topics"), "Caf\u00c9,general");

    // A word an older version stored decomposed is the same word as its composed spelling.
    CommandHarness older;
    {
        auto connection = older.db().lock();
        ASSERT_TRUE((*connection)->execute_batch(("INSERT INTO topics (topic) VALUES ('general'); INSERT INTO words (word, meaning, topic) "
                                                  "VALUES ('" + decomposed + "', 'coffee', 'general')").c_str()));
    }
    EXPECT_EQ(older.call("import_words", to_json_text(Json{{"text", composed + ",coffee\n"}, {"topic", nullptr}, {"dryRun", false}})),
              R"(ok {"lines":1,"imported":0,"duplicates":1,"problems":[],"preview":[],"newTopics":0})");
}

// A field no word the user writes could be (a whole article pasted in) is skipped with its note,
// as a word list's over-long row is: it would make the book's pages and reminders unwieldy.
TEST(DeckImportBounds, SkipsANoteWhoseTextIsOverTheBound) {
    fx::Collection c;
    c.decks = {{1, "Default"}, {2, std::string(most_text_bytes + 1, 'd')}};
    c.types = {{3, "Basic", {"Front", "Back"}}};
    const std::string at_bound(most_text_bytes, 'm');
    c.notes = {{10, 3, {"fits", at_bound}, {{20, 0, 1}}},
               {11, 3, {"long", at_bound + "m"}, {{21, 0, 1}}},
               {12, 3, {std::string(most_text_bytes + 1, 'w'), "m"}, {{22, 0, 1}}},
               {13, 3, {"deck", "m"}, {{23, 0, 2}}}};
    TempDir folder;
    CommandHarness h;
    EXPECT_EQ(h.call("import_deck", args(fx::current_package(c, folder.path()), false)),
              R"(ok {"topics":1,"added":1,"duplicates":0,"withHistory":0,"known":0,"skipped":3,"media":2,"repeated":0})");
    EXPECT_EQ(h.scalar("SELECT word || ' ' || length(meaning) || ' ' || topic FROM words"), "fits 65536 Default");
}

// A deck of `notes` basic notes in one deck, each reviewed once.
fx::Collection many_notes(std::int64_t notes) {
    fx::Collection c;
    c.decks = {{1, "Big"}};
    c.types = {{2, "Basic", {"Front", "Back"}}};
    for (std::int64_t i = 0; i < notes; ++i) {
        c.notes.push_back({10 + i, 2, {"w" + std::to_string(i), "m"}, {{100000 + i, 0, 1}}});
        // One second apart, so no two reviews share a moment.
        c.reviews.push_back({fx::moment_ms(first_day, i), 100000 + i, 3, 0});
    }
    return c;
}

TEST(DeckImportCancel, LeavesNothingBehind) {
    CommandHarness h;
    TempDir folder;
    const auto package = fx::legacy_package(many_notes(5000), folder.path());
    int progress = 0;
    h.desktop().on_event([&](const RecordingDesktop::Event& event) {
        if (event.name != "deck-import-progress") return;
        // The first batch is staged, outside the book, when the page cancels.
        if (progress++ == 0) {
            EXPECT_EQ(h.scalar("SELECT count(*) FROM words"), "0");
            EXPECT_EQ(h.call("cancel_deck_import"), "ok null");
        }
    });
    EXPECT_EQ(h.call("import_deck", args(package, false)), R"(error "The import was cancelled")");
    EXPECT_EQ(progress, 1);
    for (const char* table : {"words", "topics", "word_memory", "grade_log", "deck_import_runs", "deck_import_added_words",
                              "deck_import_added_topics"}) {
        EXPECT_EQ(h.scalar(std::string("SELECT count(*) FROM ") + table), "0") << table;
    }
    // Forgetting the run waited for no disk, and the book's own writes wait for it again.
    EXPECT_EQ(h.scalar("PRAGMA synchronous"), "2");
    // Cancelling with no import under way changes nothing for the next one.
    EXPECT_EQ(h.call("cancel_deck_import"), "ok null");
    h.desktop().on_event(nullptr);
    EXPECT_EQ(h.call("import_deck", args(package, false)),
              R"(ok {"topics":1,"added":5000,"duplicates":0,"withHistory":5000,"known":0,"skipped":0,"media":2,"repeated":0})");
}

TEST(DeckImportCrash, AnUnfinishedImportIsTakenBackWhenTheStoreOpens) {
    TempDir folder;
    {
        auto store = db::open_word_store(folder.path());
        ASSERT_TRUE(store);
        auto connection = (*store)->lock();
        ASSERT_TRUE((*connection)->execute_batch("INSERT INTO topics (topic) VALUES ('mine'); INSERT INTO words (word, meaning, topic) VALUES ('a', 'b', 'mine')"));
        db::ImportedWord word{{"x", "y", "Deck"}, true, db::ImportedMemory{{1, 5, first_day, first_day + 1, 1, 0}, 0}, {}};
        db::ImportedWord into_mine{{"z", "y", "mine"}, false, std::nullopt, {}};
        auto import = db::begin_deck_import(**connection);
        ASSERT_TRUE(import) << import.error();
        ASSERT_EQ(leave_unfinished_rows(**connection, *import, {word, into_mine}), "");
    }  // the program ends before the import finishes
    auto store = db::open_word_store(folder.path());
    ASSERT_TRUE(store);
    auto connection = (*store)->lock();
    std::vector<std::string> left;
    auto query = (*connection)->prepare(
        "SELECT (SELECT group_concat(word) FROM words) || ' ' || (SELECT group_concat(topic) FROM topics) || ' ' || "
        "(SELECT count(*) FROM word_memory) || (SELECT count(*) FROM known_words)");
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->step());
    EXPECT_EQ(*query->text(0), "a mine 00");
}

// Rows staged and never moved (the program ends while the deck is read), or whose move is
// interrupted (as a cancel during it interrupts it), never reach the book: it keeps only the
// import's run, which the next start forgets.
TEST(DeckImportCrash, RowsStagedOrCutInTheirMoveNeverReachTheBook) {
    const auto book = [](db::Connection& connection) {
        auto query = connection.prepare(
            "SELECT (SELECT group_concat(word) FROM words) || ' ' || (SELECT group_concat(topic) FROM topics) || ' ' || "
            "(SELECT count(*) FROM word_memory) || (SELECT count(*) FROM grade_log) || (SELECT count(*) FROM known_words) || "
            "' ' || (SELECT count(*) FROM deck_import_runs) || ' ' || (SELECT count(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp'))");
        EXPECT_TRUE(query);
        if (!query || !query->step()) return std::string("no answer");
        auto text = query->text(0);
        return text ? *text : std::string("no text");
    };
    std::vector<db::ImportedWord> words;
    for (int i = 0; i < 3000; ++i) {
        db::ImportedWord word{{"w" + std::to_string(i), "m", "Deck"}, i % 3 == 0,
                              db::ImportedMemory{{1, 5, first_day, first_day + 1, 1, 0}, 0}, {}};
        word.grades = {{3, 0, first_day, std::nullopt, std::nullopt}, {1, 86400, first_day + 1, 1, std::nullopt}};
        words.push_back(std::move(word));
    }
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "interrupted in the move" : "staged");
        TempDir folder;
        TempDir staging;
        const auto file = staging.path() / "staged.sqlite";
        {
            auto store = db::open_word_store(folder.path());
            ASSERT_TRUE(store);
            auto connection = (*store)->lock();
            ASSERT_TRUE((*connection)->execute_batch(
                "INSERT INTO topics (topic) VALUES ('mine'); INSERT INTO words (word, meaning, topic) VALUES ('a', 'b', 'mine')"));
            auto import = db::begin_deck_import(**connection);
            ASSERT_TRUE(import) << import.error();
            auto staged = db::StagedImport::create(file);
            ASSERT_TRUE(staged) << staged.error();
            ASSERT_TRUE(staged->add(words));
            ASSERT_TRUE(staged->add(words));
            EXPECT_EQ(book(**connection), "a mine 000 1 0");
            if (moving) {
                const std::atomic<bool> cancel{true};
                auto moved = db::finish_deck_import(**connection, *import, *staged, &cancel);
                ASSERT_FALSE(moved);
                EXPECT_EQ(moved.error(), "interrupted");
                // Rolled back whole, the staged file let go: the book takes the learner's words.
                EXPECT_EQ(book(**connection), "a mine 000 1 0");
                EXPECT_TRUE(db::add_word(**connection, "c", "d", "mine"));
                auto checkpoint = (*connection)->prepare("PRAGMA wal_autocheckpoint");
                ASSERT_TRUE(checkpoint);
                EXPECT_EQ(*db::first_integer(*checkpoint), 1000);
            }
        }  // the program ends before the import finishes
        EXPECT_FALSE(std::filesystem::exists(file));
        auto store = db::open_word_store(folder.path());
        ASSERT_TRUE(store);
        auto connection = (*store)->lock();
        EXPECT_EQ(book(**connection), moving ? "a,c mine 000 0 0" : "a mine 000 0 0");
    }
}

// Files from strangers, each refused with its text before anything reaches the book.
class HostileDeck : public ::testing::Test {
protected:
    // The reader's private copies go to a folder of the test's, so it sees that none is left.
#ifdef _WIN32
    void SetUp() override {
        ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
        const wchar_t* was = _wgetenv(L"LOCALAPPDATA");
        old_temp = was != nullptr ? was : L"";
        _wputenv_s(L"LOCALAPPDATA", temp.path().c_str());
    }
    void TearDown() override { _wputenv_s(L"LOCALAPPDATA", old_temp.c_str()); }
    std::wstring old_temp;
#else
    void SetUp() override {
        ASSERT_EQ(h.call("add_word", R"({"word":"bonjour","meaning":"hello","topic":"French"})"), "ok null");
        const char* was = std::getenv("XDG_CACHE_HOME");
        old_temp = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        setenv("XDG_CACHE_HOME", temp.path().c_str(), 1);
    }
    void TearDown() override {
        if (old_temp) {
            setenv("XDG_CACHE_HOME", old_temp->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
    }
    std::optional<std::string> old_temp;
#endif
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }
    std::string state() { return h.scalar("SELECT (SELECT group_concat(word) FROM words) || (SELECT count(*) FROM topics)"); }

    TempDir folder;
    TempDir temp;
    CommandHarness h;
};

// Writes the collection as a schema 11 database at `at`, lets extra_sql alter it, and returns the
// file's bytes. The file stays behind, so each call needs a name of its own.
std::string collection_bytes(const fx::Collection& collection, const std::filesystem::path& at,
                             const std::string& extra_sql = "") {
    fx::write_schema_11(collection, at);
    if (!extra_sql.empty()) {
        sqlite3* db = nullptr;
        sqlite3_open(path_to_utf8(at).c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, extra_sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Closed before the file is read, so the bytes include everything extra_sql changed.
        sqlite3_close(db);
    }
    return fx::read_bytes(at);
}

TEST_F(HostileDeck, IsRefusedWithItsTextAndNothingWritten) {
    const auto small = sample_collection();
    const std::string good = collection_bytes(small, file("good.anki2"));
    const std::string zeros(40U << 20, '\0');
    std::string long_text_db = collection_bytes(small, file("long.anki2"), "UPDATE notes SET flds = printf('%.*c', 20000000, 'x') WHERE id = 3001");
    std::string old_schema = collection_bytes(small, file("old.anki2"), "UPDATE col SET ver = 9");
    std::string newer_schema = collection_bytes(small, file("newer.anki2"), "UPDATE col SET ver = 19");
    std::string hostile_schema = collection_bytes(
        small, file("hostile.anki2"),
        "CREATE VIEW every_note AS SELECT * FROM notes; CREATE TRIGGER wipe AFTER INSERT ON notes BEGIN DELETE FROM cards; END");
    fx::write_zip(file("current.apkg"), {{"collection.anki21b", fx::zstd_packed(good), true}});
    const std::string current = fx::read_bytes(file("current.apkg"));
    const std::string packed = fx::zstd_packed(good);

    struct Case {
        const char* name;
        std::vector<fx::Entry> entries;  // a zip of these, unless `raw` is given
        std::string raw;
        const char* text;
    };
    const std::string damaged = quillory::decks::damaged;
    const std::vector<Case> cases = {
        {"empty", {}, std::string(), quillory::decks::not_a_deck},
        {"text", {}, "word,meaning\ncat,chat\n", quillory::decks::not_a_deck},
        {"truncated zip", {}, current.substr(0, current.size() / 2), "The deck file is damaged: the archive is incomplete"},
        {"no collection", {{"media", "{}"}, {"0", "x"}}, "", quillory::decks::not_a_deck},
        {"zip bomb", {{"collection.anki2", zeros}}, "", "The deck is too large: its collection unpacks to over 100 times its packed size"},
        {"zstd bomb", {{"collection.anki21b", fx::zstd_packed(zeros), true}}, "",
         "The deck is too large: its collection unpacks to over 100 times its packed size"},
        {"entry outside", {{"collection.anki2", good}, {"../x", "x"}}, "", "The deck file is damaged: an entry in it is named outside the deck"},
        {"absolute entry", {{"collection.anki2", good}, {"/etc/x", "x"}}, "", "The deck file is damaged: an entry in it is named outside the deck"},
        {"not SQLite", {{"collection.anki2", std::string(8192, 'x')}}, "", "The deck file is damaged: its collection is not a database"},
        {"truncated SQLite", {{"collection.anki2", good.substr(0, good.size() / 2)}}, "", nullptr},
        {"truncated zstd", {{"collection.anki21b", packed.substr(0, packed.size() / 2), true}}, "", "The deck file is damaged: its collection is cut short"},
        {"not zstd", {{"collection.anki21b", good}}, "", "The deck file is damaged: its collection is not compressed as a current deck's is"},
        {"views and triggers", {{"collection.anki2", hostile_schema}}, "", "The deck file is damaged: it holds views or triggers, which no deck has"},
        {"very long text", {{"collection.anki2", long_text_db, true}}, "", "The deck file is damaged: a text in it is too long"},
        {"no tables", {{"collection.anki2", collection_bytes({}, file("none.anki2"), "DROP TABLE revlog")}}, "", quillory::decks::not_a_deck},
        {"newer package", {{"collection.anki2", good}, {"meta", std::string("\x08\x04", 2)}}, "",
         "This deck is in a format this version cannot read (package version 4)"},
        {"current package without its collection", {{"collection.anki2", good}, {"meta", std::string("\x08\x03", 2)}}, "",
         "The deck file is damaged: its collection is missing"},
        {"older schema", {{"collection.anki2", old_schema}}, "", "This deck is in a format this version cannot read (schema 9)"},
        {"newer schema", {{"collection.anki2", newer_schema}}, "", "This deck is in a format this version cannot read (schema 19)"},
    };
    const std::string before = state();
    for (const Case& c : cases) {
        const auto path = file(std::string(c.name) + ".apkg");
        if (c.entries.empty()) {
            fx::write_bytes(path, c.raw);
        } else {
            fx::write_zip(path, c.entries);
        }
        for (const bool dry_run : {true, false}) {
            const std::string answer = h.call("import_deck", args(path, dry_run));
            if (c.text != nullptr) {
                EXPECT_EQ(answer, "error " + to_json_text(c.text)) << c.name;
            } else {
                EXPECT_EQ(answer.rfind("error \"" + damaged, 0), 0U) << c.name << ": " << answer;
            }
        }
        EXPECT_EQ(state(), before) << c.name;
        const auto copies = copies_folder();
        EXPECT_TRUE(copies.native().starts_with(temp.path().native())) << c.name;
        EXPECT_TRUE(!std::filesystem::exists(copies) || std::filesystem::is_empty(copies)) << c.name;
    }

    // A path the file dialog gave that is no file says so in words.
    EXPECT_EQ(h.call("import_deck", args(folder.path(), true)), "error " + to_json_text(quillory::decks::a_folder));
#ifndef _WIN32
    EXPECT_EQ(h.call("import_deck", args("/dev/zero", true)), "error " + to_json_text(quillory::decks::not_a_regular_file));
#endif

    // A file that cannot be read answers the system's own reason.
    std::error_code reason;
    static_cast<void>(std::filesystem::file_size(file("missing.apkg"), reason));
    EXPECT_EQ(h.call("import_deck", args(file("missing.apkg"), true)), "error " + to_json_text(reason.message()));
}

// Media are the files the package's media map names; any other entry is not one, and a map
// naming a file the archive lacks counts nothing for it.
TEST(DeckMedia, AreTheFilesTheMapNames) {
    TempDir folder;
    fx::write_schema_11(sample_collection(), folder.path() / "c.anki2");
    const std::string collection = fx::read_bytes(folder.path() / "c.anki2");
    // Two files: the first stored as entry "0", the second as entry "7", which it names.
    const std::string listed("\x0a\x07\x0a\x05" "a.mp3" "\x0a\x0a\x0a\x05" "b.jpg" "\xf8\x0f\x07", 21);
    struct Case {
        const char* name;
        std::vector<fx::Entry> entries;
        std::int64_t media;
    };
    const std::vector<Case> cases = {
        {"older map", {{"media", R"({"0": "a.mp3", "2": "gone.jpg"})"}, {"0", "a"}, {"1", "b"}, {"notes.txt", "c"}}, 1},
        {"current map", {{"media", fx::zstd_packed(listed)}, {"0", "a"}, {"7", "b"}, {"1", "not named"}}, 2},
        {"no map", {{"0", "a"}}, 0},
        {"unreadable map", {{"media", "{not json"}, {"0", "a"}}, 0},
    };
    for (const auto& c : cases) {
        std::vector<fx::Entry> entries = c.entries;
        entries.push_back({"collection.anki2", collection});
        const auto path = folder.path() / (std::string(c.name) + ".apkg");
        fx::write_zip(path, entries);
        auto unpacked = quillory::decks::unpack_deck(path);
        ASSERT_TRUE(unpacked) << c.name << ": " << unpacked.error();
        EXPECT_EQ(unpacked->media, c.media) << c.name;
    }
}

TEST(DeckLimits, AreCheckedBeforeInflating) {
    TempDir folder;
    const std::string data(3U << 20, 'a');
    // The entry is stored without compression, which keeps the archive itself at about 3 MiB,
    // large enough for the limit on the file's size to matter.
    fx::write_zip(folder.path() / "deck.apkg", {{"collection.anki2", data, true}});
    struct Case {
        quillory::decks::Limits limits;
        const char* text;
    };
    // Each case lowers one limit and leaves the others roomy: first 1 MiB for the file, then 2 MiB
    // for the unpacked collection, both under the 3 MiB of data. The MB in the texts are units of
    // 1 << 20 bytes.
    const Case cases[] = {
        {{1U << 20, 1U << 30, 100, 16U << 20}, "The deck is too large: the file is over 1 MB"},
        {{2U << 30, 2U << 20, 100, 16U << 20}, "The deck is too large: its collection is over 2 MB unpacked"},
    };
    for (const auto& c : cases) {
        // Calls the unpacking directly, because the limits can be passed in here while the
        // command's arguments have no place for them.
        auto unpacked = quillory::decks::unpack_deck(folder.path() / "deck.apkg", c.limits);
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error(), c.text);
    }
}

}  // namespace
}  // namespace quillory::test
