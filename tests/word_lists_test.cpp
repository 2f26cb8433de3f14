// Word lists: the list reader on small texts, and import, export, rename and delete through
// the commands on a real file.
#include <algorithm>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "lists/word_list.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// A list read back as one line of text per row and problem, for compact expectations.
std::string read(std::string_view text) {
    const auto list = lists::read_word_list(text);
    std::string out = std::to_string(list.records) + " records";
    for (const auto& row : list.rows) {
        // A row without a topic has no "@" part, so "a=b@" cannot appear for a blank topic.
        out += " | " + std::to_string(row.line) + ":" + row.word + "=" + row.meaning + (row.topic.empty() ? "" : "@" + row.topic);
    }
    for (const auto& problem : list.problems) out += " | " + std::to_string(problem.line) + "! " + problem.reason;
    return out;
}

TEST(WordListReader, ReadsEachSeparatorQuotingHeadersAndDirectives) {
    struct Case {
        const char* name;
        const char* text;
        // A std::string because one case appends the split message; the others convert from
        // literals.
        std::string expected;
    };
    const std::string split = "a lone carriage return was read as a line break: what follows it is the next line";
    const Case cases[] = {
        {"comma", "chat,cat\nchien,dog,French\n", "2 records | 1:chat=cat | 2:chien=dog@French"},
        {"semicolon", "chat;cat, feline\n", "1 records | 1:chat=cat, feline"},
        {"tab", "chat\tcat; feline, pet\n", "1 records | 1:chat=cat; feline, pet"},
        {"directive decides", "#separator:semicolon\na,b;c\n", "1 records | 2:a,b=c"},
        {"directive tab", "#Separator:Tab\na;b\tc\n", "1 records | 2:a;b=c"},
        {"comments skipped", "# my list\nchat,cat\n#chien,dog\n", "1 records | 2:chat=cat"},
        {"header", "Word,Meaning,Topic\nchat,cat,French\n", "1 records | 2:chat=cat@French"},
        {"header of two", "word;meaning\nchat;cat\n", "1 records | 2:chat=cat"},
        {"no header later", "chat,cat\nword,meaning\n", "2 records | 1:chat=cat | 2:word=meaning"},
        {"quoted separator", "\"a, b\",c\n", "1 records | 1:a, b=c"},
        {"doubled quote", "\"say \"\"hi\"\"\",greeting\n", "1 records | 1:say \"hi\"=greeting"},
        {"line break in quotes", "\"two\nlines\",x\nnext,y\n", "2 records | 1:two\nlines=x | 3:next=y"},
        {"CRLF", "a,b\r\nc,d\r\n", "2 records | 1:a=b | 2:c=d"},
        {"CRLF in quotes", "\"a\r\nb\",c\r\n", "1 records | 1:a\r\nb=c"},
        // A lone CR breaks the line too; inside a line of a LF file, the answer says so.
        {"lone CR inside a line", "c,3\rd,4\n", "2 records | 1:c=3 | 2:d=4 | 1! " + split},
        {"lone CR in quotes", "\"a\rb\",c\n", "1 records | 1:a\rb=c"},
        {"CR line ends", "#separator:semicolon\ra;b\r# note\rc;d\r", "2 records | 2:a=b | 4:c=d"},
        {"CR before CRLF", "a,b\r\r\nc,d\r\n", "2 records | 1:a=b | 3:c=d"},
        {"trimmed", "  chat \t,\u00a0cat\u3000, French \n", "1 records | 1:chat=cat@French"},
        {"space before quote", "a, \"b, c\"\n", "1 records | 1:a=b, c"},
        {"blank lines", "\n\na,b\n   \n", "1 records | 3:a=b"},
        {"byte-order mark", "\xEF\xBB\xBFword,meaning\na,b", "1 records | 2:a=b"},
        {"blank topic is none", "a,b,  \n", "1 records | 1:a=b"},
        {"empty fourth column", "a,b,c,\n", "1 records | 1:a=b@c"},
        {"one column", "lonely\n", "1 records | 1! fewer than two columns: a word and its meaning are needed"},
        {"blank word", " ,b\n", "1 records | 1! the word is blank"},
        {"blank meaning", "a,\"  \"\n", "1 records | 1! the meaning is blank"},
        {"four columns", "a,b,c,d\n", "1 records | 1! more than three columns (a separator inside a field must be quoted)"},
        {"unclosed quote", "a,b\n\"c,d\n", "2 records | 1:a=b | 2! a quoted field is not closed"},
        // Detection takes quotes as the reader does: only at a field's start.
        {"inch mark, tabs", "12\" ruler\tregla, de 12\"\n", "1 records | 1:12\" ruler=regla, de 12\""},
        {"quoted first field, tabs", "\"a, b\"\tc\n", "1 records | 1:a, b=c"},
        {"inch mark, commas", "12\" ruler,regla\n", "1 records | 1:12\" ruler=regla"},
        // The "'" an export puts before a formula character goes; any other stays.
        {"formula guard", "'=1+1,'-x,'@T\n'plain,'\n''=a,\'\'\'+b\n", "3 records | 1:=1+1=-x@@T | 2:'plain=' | 3:'=a=''+b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text), c.expected) << c.name;
    }
}

TEST(WordListReader, FieldsAndProblemsPastWhatIsKeptAreCountedNotKept) {
    // A line of five million separators: the empty fields are counted, never stored.
    EXPECT_EQ(read("a,b,c" + std::string(5'000'000, ',') + "\n"), "1 records | 1:a=b@c");
    // One filled field after the same five million separators turns the row into a problem:
    // surplus empty columns are forgiven, surplus text is not.
    EXPECT_EQ(read("a,b,c" + std::string(5'000'000, ',') + "d\n"),
              "1 records | 1! more than three columns (a separator inside a field must be quoted)");
    // With a fourth filled column the first line no longer passes for a header, so it counts as a
    // record and is reported.
    EXPECT_EQ(read("word,meaning,topic,x\na,b\n"), "2 records | 2:a=b | 1! more than three columns (a separator inside a field must be quoted)");
    std::string bad;
    for (int i = 0; i < 3000; ++i) bad += "lonely\n";
    const auto list = lists::read_word_list(bad);
    EXPECT_EQ(list.records, 3000U);
    EXPECT_EQ(list.problem_count, 3000U);
    // problem_count goes on to 3000 while the list stops at problems_kept.
    EXPECT_EQ(list.problems.size(), lists::problems_kept);
    // Each line is a problem here, so the last one kept has the line number problems_kept: the
    // first problems are kept, not the latest.
    EXPECT_EQ(list.problems.back().line, lists::problems_kept);
}

TEST(WordListReader, SpreadsheetFieldsReadBackUnchanged) {
    // The reader drops one "'" when a formula character follows, possibly after further quotes. So
    // "'=quoted" needs a guard of its own, or it would come back as "=quoted", while "'plain"
    // comes back whole without one.
    for (const std::string field : {"=SUM(A1)", "+1", "-ing", "@home", "'=quoted", "''+x", "'plain", "a=b"}) {
        // The field stands in both columns because a row needs a meaning too; only the word is
        // compared.
        const auto list = lists::read_word_list(lists::spreadsheet_field(field) + "," + lists::spreadsheet_field(field) + "\r\n");
        ASSERT_EQ(list.rows.size(), 1U) << field;
        EXPECT_EQ(list.rows[0].word, field);
    }
    EXPECT_EQ(lists::spreadsheet_field("=1"), "'=1");
    EXPECT_EQ(lists::spreadsheet_field("'plain"), "'plain");
}

TEST(WordListReader, CsvFieldsReadBackUnchanged) {
    // Each of these could be misread if written bare. "#hash" at the start of a line would be
    // skipped as a comment, and a semicolon or tab could be taken for the separator.
    for (const std::string field : {"plain", "a, b", "say \"hi\"", "two\nlines", "#hash", "semi;colon", "tab\there"}) {
        const auto list = lists::read_word_list(lists::csv_field(field) + "," + lists::csv_field(field) + "\r\n");
        ASSERT_EQ(list.rows.size(), 1U) << field;
        EXPECT_EQ(list.rows[0].word, field);
    }
    // A field that needs no quotes stays as it is.
    EXPECT_EQ(lists::csv_field("plain"), "plain");
    EXPECT_EQ(lists::csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
}

// GoogleTest builds the fixture anew for each test, so each one begins with its own harness and an
// empty book.
class WordLists : public ::testing::Test {
protected:
    // Calls import_words and gives back its parsed summary. The default topic is JSON null,
    // meaning that none was chosen.
    Json import(const std::string& text, const Json& topic = nullptr, bool dry_run = false) {
        const std::string answer =
            h_.call("import_words", Json({{"text", text}, {"topic", topic}, {"dryRun", dry_run}}).dump());
        // An error comes back as a JSON string holding the raw answer, so a test can compare the
        // result with "error ..." directly.
        if (!answer.starts_with("ok ")) return answer;
        return Json::parse(answer.substr(3));
    }
    // group_concat over no rows is SQL NULL, which scalar gives as the text "NULL"; tests expect
    // that for an empty table.
    std::string words() { return h_.scalar("SELECT group_concat(word || '=' || meaning || '@' || topic, ' ') FROM words"); }
    // One "name:switch" pair per topic, 1 when it is switched on and 0 when it is off.
    std::string topics() { return h_.scalar("SELECT group_concat(topic || ':' || is_active, ' ') FROM topics"); }
    // The id comes as text, ready to be joined into JSON arguments; where a Json value is built
    // instead, callers turn it into a number with std::stoll.
    std::string id_of(const std::string& topic) { return h_.scalar("SELECT id FROM topics WHERE topic = '" + topic + "'"); }

    CommandHarness h_;
};

TEST_F(WordLists, ImportAddsNewWordsInTheirTopicsAndCountsTheRest) {
    h_.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    const Json answer = import(
        "word,meaning,topic\nchat,cat,French\nchien,dog,French\nHund,dog,German\nchien,dog,French\nsolo\nkey,clé\n");
    EXPECT_EQ(answer["lines"], 6);
    EXPECT_EQ(answer["imported"], 3);
    EXPECT_EQ(answer["duplicates"], 2);  // one against the book, one earlier in the text
    EXPECT_EQ(answer["problems"].dump(), R"([{"line":6,"reason":"fewer than two columns: a word and its meaning are needed"}])");
    // The preview shows only the words that are new, in the order of the text. "key" names no
    // topic and goes to "general".
    EXPECT_EQ(answer["preview"].dump(),
              R"([{"word":"chien","meaning":"dog","topic":"French"},{"word":"Hund","meaning":"dog","topic":"German"},)"
              R"({"word":"key","meaning":"clé","topic":"general"}])");
    // The topics the list brought: French was there.
    EXPECT_EQ(answer["newTopics"], 2);
    // Checks the order of the members, not their values: sorted by name, "duplicates" would come
    // before "lines".
    EXPECT_EQ(answer.dump().substr(0, 9), R"({"lines":)");
    EXPECT_EQ(words(), "chat=cat@French chien=dog@French Hund=dog@German key=clé@general");
    // New topics start switched off, as when adding one word.
    EXPECT_EQ(topics(), "French:0 German:0 general:0");
}

TEST_F(WordLists, AChosenTopicWinsUnlessBlankAndADryRunWritesNothing) {
    const Json dry = import("a,b,Own\nc,d\n", "  Chosen ", true);
    EXPECT_EQ(dry["imported"], 2);
    // The chosen topic is trimmed and replaces the "Own" that the first row names.
    EXPECT_EQ(dry["preview"][0]["topic"], "Chosen");
    // Both rows go to "Chosen", which counts once.
    EXPECT_EQ(dry["newTopics"], 1);
    EXPECT_EQ(words(), "NULL");
    EXPECT_EQ(topics(), "NULL");

    import("a,b,Own\nc,d\n", "   ");
    EXPECT_EQ(words(), "a=b@Own c=d@general");
    // Only new words count: a duplicate's topic and one already there bring no new topic.
    EXPECT_EQ(import("a,b,Own\ne,f,Own\ng,h,Third\n", nullptr, true)["newTopics"], 1);
}

TEST_F(WordLists, PreviewAndProblemsAreCapped) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "w" + std::to_string(i) + ",m\nbad\n";
    const Json answer = import(text, nullptr, true);
    // The count covers all 150 new words although the preview stops at 20.
    EXPECT_EQ(answer["imported"], 150);
    EXPECT_EQ(answer["preview"].size(), 20U);
    EXPECT_EQ(answer["problems"].size(), 100U);
    EXPECT_EQ(answer["problems"][99]["line"], 200);
}

TEST_F(WordLists, AFailureHalfWayLeavesNothing) {
    h_.call("add_word", R"({"word":"kept","meaning":"k","topic":"Old"})");
    // The file's own limit on a text's length: the third word is too long to store.
    {
        auto connection = h_.db().lock();
        ASSERT_TRUE(connection);
        // The limit belongs to this connection and stays lowered for the rest of the test, so the
        // import meets it; later words must be short as well.
        sqlite3_limit((*connection)->handle(), SQLITE_LIMIT_LENGTH, 100);
    }
    // The 200 bytes are far below the import's own bound of 65,536, so the line is not reported as
    // a problem but reaches SQLite, which refuses it after two rows have been accepted.
    const Json answer = import("a,b,New\nc,d,New\ne," + std::string(200, 'x') + ",New\n");
    EXPECT_EQ(answer, "error \"string or blob too big\"");
    // Neither of the two accepted words nor the topic "New" remains, so words and topics are
    // undone together.
    EXPECT_EQ(words(), "kept=k@Old");
    EXPECT_EQ(topics(), "Old:0");
    // And the connection is fine for the next call.
    EXPECT_EQ(h_.call("add_word", R"({"word":"next","meaning":"n","topic":"Old"})"), "ok null");
}

// Two words that differ only in where a NUL stands are two words, not a duplicate.
TEST_F(WordLists, WordsWithNulInsideAreToldApartByTheirWholeTexts) {
    // The length is given because the text holds NULs; without it the string would end after the
    // first "a". Each of the two lines is six bytes long.
    const std::string text("a\0b,c\na,b\0c\n", 12);
    const Json first = import(text);
    // The pairs are "a\0b" with "c", and "a" with "b\0c". Joined by a NUL they would both be
    // "a\0b\0c", so a duplicate check on such a joined key would take them for one.
    EXPECT_EQ(first["imported"], 2) << first;
    EXPECT_EQ(first["duplicates"], 0);
    // SQLite's length() of a text stops at the first NUL, while on a blob it counts the bytes: 3 +
    // 1 for one word and 1 + 3 for the other.
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM words WHERE length(CAST(word AS BLOB)) + length(CAST(meaning AS BLOB)) = 4"), "2");
    const Json again = import(text);
    EXPECT_EQ(again["imported"], 0);
    EXPECT_EQ(again["duplicates"], 2);
}

// One word, meaning or topic is at most 64 KiB, whichever way it comes.
TEST_F(WordLists, ATextOverItsBoundIsAProblemOfItsLineOrRefusesTheTopic) {
    // The largest length accepted, and below it the smallest one refused.
    const std::string at_most(65536, 'x');
    const std::string over(65537, 'x');
    // The first three lines go over the bound in one field each: meaning, word, topic. The fourth
    // is exactly at it and is stored, in "general".
    const Json answer = import("w," + over + "\n" + over + ",m\nw,m," + over + "\nfits," + at_most + "\n");
    EXPECT_EQ(answer["imported"], 1) << answer["problems"];
    EXPECT_EQ(answer["problems"].dump(), R"([{"line":1,"reason":"the meaning is too long: at most 65,536 bytes"},)"
                                         R"({"line":2,"reason":"the word is too long: at most 65,536 bytes"},)"
                                         R"({"line":3,"reason":"the topic is too long: at most 65,536 bytes"}])");
    // A row's own topic that is too long costs only that row; a chosen topic would apply to the
    // whole list, so the import is refused.
    EXPECT_EQ(import("a,b\n", over), R"(error "The topic is too long: at most 65,536 bytes")");
    // "general" exists by now, since the fourth line above named no topic. A rename is held to the
    // same bound.
    EXPECT_EQ(h_.call("rename_topic", Json({{"id", std::stoll(id_of("general"))}, {"name", over}}).dump()),
              R"(error "The topic is too long: at most 65,536 bytes")");
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM words"), "1");
}

TEST_F(WordLists, AListTooLargeIsRefusedBeforeItIsRead) {
    std::string many;
    // 1,000,001 lines of two bytes each.
    many.reserve(2'000'002);
    for (int i = 0; i < 1'000'001; ++i) many += "a\n";
    // A lone CR ends a line too: old Mac files are counted as they are read.
    std::string many_by_cr(many);
    std::replace(many_by_cr.begin(), many_by_cr.end(), '\n', '\r');
    // One byte over 64 MiB and all on one line, so only the size can refuse it; the other two
    // texts are about 2 MB and break only the line limit.
    const std::string huge(64U * 1024U * 1024U + 1U, 'a');
    // Pointers, since an initializer list of strings would copy these large texts.
    for (const std::string* text : std::initializer_list<const std::string*>{&many, &many_by_cr, &huge}) {
        Json args = {{"text", *text}, {"topic", nullptr}, {"dryRun", false}};
        EXPECT_EQ(h_.call("import_words", args.dump()), R"(error "The list is too large: at most 1,000,000 lines and 64 MB")");
    }
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM words"), "0");
}

TEST_F(WordLists, AnExportImportedAgainAddsNothing) {
    // Words that test the CSV form: quotes and commas, a leading "#" that would read as a comment,
    // a line break inside a field, and a plain one.
    for (const char* args : {R"({"word":"b \"q\"","meaning":"x, y","topic":"Z"})", R"({"word":"#tag","meaning":"two\nlines","topic":"A"})",
                             R"({"word":"plain","meaning":"p","topic":"A"})"}) {
        h_.call("add_word", args);
    }
    // Cells a spreadsheet would run as formulas are exported as text.
    h_.call("add_word", R"j({"word":"=HYPERLINK(\"http://x\")","meaning":"-1+2","topic":"@F"})j");
    h_.call("add_word", R"({"word":"+plus","meaning":"été","topic":"A"})");
    const std::string all = h_.call("export_words", R"({"topicId":null})");
    // Topics come sorted, "@F" before "A" before "Z", and the words of "A" in the order they were
    // added. The "'" guard goes on before the quoting, so it stands inside the quotes of the
    // HYPERLINK cell.
    EXPECT_EQ(all, "ok " + Json("\xEF\xBB\xBFword,meaning,topic\r\n\"'=HYPERLINK(\"\"http://x\"\")\",'-1+2,'@F\r\n"
                                "\"#tag\",\"two\nlines\",A\r\nplain,p,A\r\n'+plus,été,A\r\n\"b \"\"q\"\"\",\"x, y\",Z\r\n")
                                .dump());
    // The text goes back in as exported, byte-order mark and header included; both must be
    // skipped.
    const Json again = import(Json::parse(all.substr(3)).get<std::string>());
    EXPECT_EQ(again["imported"], 0);
    // The five words are recognised only if quotes, guards and line breaks are undone exactly;
    // otherwise a changed word would count as new.
    EXPECT_EQ(again["duplicates"], 5);

    EXPECT_EQ(h_.call("export_words", R"({"topicId":)" + id_of("Z") + "}"), "ok " + Json("\xEF\xBB\xBFword,meaning,topic\r\n\"b \"\"q\"\"\",\"x, y\",Z\r\n").dump());
    // An unknown topic is not an error for an export: it gives the header alone.
    EXPECT_EQ(h_.call("export_words", R"({"topicId":99})"), "ok " + Json("\xEF\xBB\xBFword,meaning,topic\r\n").dump());
}

TEST_F(WordLists, RenameMovesTheWordsAndKeepsIdAndSwitchOrRefuses) {
    h_.call("add_word", R"({"word":"chat","meaning":"cat","topic":"Frnech"})");
    h_.call("add_word", R"({"word":"Hund","meaning":"dog","topic":"German"})");
    // Switches the topic on, so that the rename can be seen to carry the switch along.
    h_.call("toggle_topic", R"({"topic":"Frnech"})");
    const std::string id = id_of("Frnech");
    EXPECT_EQ(h_.call("rename_topic", R"({"id":)" + id + R"(,"name":"French"})"), "ok null");
    EXPECT_EQ(id_of("French"), id);
    // The words name their topic by its text, so a rename has to change them together with the
    // topic's row, as the next check shows.
    EXPECT_EQ(topics(), "French:1 German:0");
    EXPECT_EQ(words(), "chat=cat@French Hund=dog@German");

    struct Refusal {
        const char* args;
        const char* answer;
    };
    for (const Refusal& r : {
             Refusal{R"({"name":"  "})", R"(error "A topic's name cannot be blank")"},
             Refusal{R"({"name":"German"})", R"(error "A topic named \"German\" already exists")"},
             Refusal{R"({"id":9,"name":"Other"})", R"(error "There is no topic with id 9")"},
         }) {
        // Cases without an id get the topic's own: substr(1) drops the opening brace, so with id 1
        // {"name":"German"} becomes {"id":1,"name":"German"}.
        std::string args = r.args;
        if (!args.starts_with(R"({"id")")) args = R"({"id":)" + id + "," + args.substr(1);
        EXPECT_EQ(h_.call("rename_topic", args), r.answer) << args;
    }
    // None of the refusals has changed a name or a switch.
    EXPECT_EQ(topics(), "French:1 German:0");
    // Names compare byte for byte: another letter case is another name.
    EXPECT_EQ(h_.call("rename_topic", R"({"id":)" + id + R"(,"name":"german"})"), "ok null");
    EXPECT_EQ(h_.call("rename_topic", R"({"id":)" + id + R"(,"name":"german"})"), "ok null");  // its own name
    EXPECT_EQ(words(), "chat=cat@german Hund=dog@German");
}

TEST_F(WordLists, DeleteRemovesTheTopicAndItsWordsOnly) {
    h_.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})");
    h_.call("add_word", R"({"word":"chien","meaning":"dog","topic":"French"})");
    h_.call("add_word", R"({"word":"Hund","meaning":"dog","topic":"German"})");
    const std::string french = R"({"id":)" + id_of("French") + "}";
    // The answer is the number of words removed with the topic.
    EXPECT_EQ(h_.call("delete_topic", french), "ok 2");
    EXPECT_EQ(words(), "Hund=dog@German");
    EXPECT_EQ(topics(), "German:0");
    // Deleting a topic that is already gone succeeds with 0, whereas renaming an unknown one is an
    // error.
    EXPECT_EQ(h_.call("delete_topic", french), "ok 0");
    // The id must be a JSON number; a string of digits is refused.
    EXPECT_EQ(h_.call("delete_topic", R"({"id":"1"})").substr(0, 6), "error ");
}

TEST_F(WordLists, PagesCoverTheSortedSearchedListOnceAndCountIt) {
    // Ties in the sorted column ("b" twice, "x" meanings) keep one order across pages.
    import("c,x\nb,z\na,y\nb,x\nab,w\nd,x\n", "T");
    const std::string topic = id_of("T");
    // Gives a page as "total@offset: word=meaning ...", or the raw answer when the command fails.
    // The total counts the whole match, not only the page.
    const auto page = [&](const char* sort, const char* direction, const Json& search, int offset, int limit) {
        const Json params = {{"topicId", std::stoll(topic)}, {"sortField", sort}, {"sortDirection", direction}, {"search", search}};
        const std::string answer = h_.call("get_words_page", Json({{"params", params}, {"offset", offset}, {"limit", limit}}).dump());
        if (!answer.starts_with("ok ")) return answer;
        const Json got = Json::parse(answer.substr(3));
        std::string out = std::to_string(got["total"].get<int>()) + "@" + std::to_string(got["offset"].get<int>()) + ":";
        for (const Json& w : got["words"]) out += " " + w["word"].get<std::string>() + "=" + w["meaning"].get<std::string>();
        return out;
    };
    // The two words "b" come in the order they were added, "z" before "x".
    EXPECT_EQ(page("word", "asc", nullptr, 0, 4), "6@0: a=y ab=w b=z b=x");
    EXPECT_EQ(page("word", "asc", nullptr, 4, 4), "6@4: c=x d=x");
    // An offset equal to the total is an empty page, not an error, and still gives the total.
    EXPECT_EQ(page("word", "asc", nullptr, 6, 4), "6@6:");
    EXPECT_EQ(page("meaning", "desc", nullptr, 0, 2), "6@0: b=z a=y");
    // The ties on "x" keep the order of adding, c, b, d, even though the sort descends. This page
    // begins where the one above ended, with nothing repeated or lost.
    EXPECT_EQ(page("meaning", "desc", nullptr, 2, 4), "6@2: c=x b=x d=x ab=w");
    // The search is trimmed to "b" and matches ab, b and b, so the total is 3; offset 1 then skips
    // "ab".
    EXPECT_EQ(page("word", "asc", "  b ", 1, 10), "3@1: b=z b=x");
    // 1000 is the largest limit accepted; 1001 is refused further down.
    EXPECT_EQ(page("word", "asc", nullptr, 0, 1000).substr(0, 4), "6@0:");
    EXPECT_EQ(page("word", "asc", "nothing", 0, 5), "0@0:");

    // A word's position is its place in those same pages; null when the query leaves it out.
    const auto position = [&](const char* sort, const char* direction, const Json& search, const char* word, const char* meaning) {
        const Json params = {{"topicId", std::stoll(topic)}, {"sortField", sort}, {"sortDirection", direction}, {"search", search}};
        // Looked up by word and meaning together, because "b" alone would fit two rows.
        const std::string id = h_.scalar(std::string("SELECT id FROM words WHERE word = '") + word + "' AND meaning = '" + meaning + "'");
        return h_.call("get_word_position", Json({{"params", params}, {"id", std::stoll(id)}}).dump());
    };
    // Positions count from 0: a, ab, b=z, b=x gives 3, the same place as in the first page above.
    EXPECT_EQ(position("word", "asc", nullptr, "b", "x"), "ok 3");
    EXPECT_EQ(position("meaning", "desc", nullptr, "ab", "w"), "ok 5");
    // The position is within the search result: "ab" is at 0, so b=z is at 1, not at 2 as in the
    // whole list.
    EXPECT_EQ(position("word", "asc", "b", "b", "z"), "ok 1");
    EXPECT_EQ(position("word", "asc", "zz", "b", "z"), "ok null");

    EXPECT_EQ(page("word", "asc", nullptr, -1, 5), R"(error "The offset cannot be negative")");
    EXPECT_EQ(page("word", "asc", nullptr, 0, 0), R"(error "The limit must be from 1 to 1000")");
    EXPECT_EQ(page("word", "asc", nullptr, 0, 1001), R"(error "The limit must be from 1 to 1000")");
}

}  // namespace
}  // namespace quillory::test
