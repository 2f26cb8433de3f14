// The command boundary and the eight word-store commands, JSON text in and out.
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// Time stamps are pinned so whole answers can be compared as text, key order included.
void pin_times(CommandHarness& h) { h.sql("UPDATE words SET created_at = '2026-01-02 03:04:05'"); }

std::string params(const std::string& fields) { return R"({"params":{)" + fields + "}}"; }

// One row of the boundary table. Arguments stay raw JSON text rather than a built value, because
// several rows depend on spellings a JSON object could not hold, such as a repeated key, `1e0` or
// an unclosed brace.
struct Case {
    const char* name;
    const char* command;
    const char* args;
    // The whole answer as the harness renders it: "ok " or "error " followed by JSON text, or the
    // bare words "not found". Error rows therefore include the JSON quotes and escapes around the
    // message.
    const char* answer;
};

// GoogleTest appends this to the test name, so each row's name must be unique within its table and
// made of letters and digits.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Argument rules on a store holding one word (id 1): every refused call leaves it untouched.
class ArgumentRules : public ::testing::TestWithParam<Case> {};

TEST_P(ArgumentRules, AnswerAsExpectedAndRefusalsChangeNothing) {
    CommandHarness h;
    // Asserted rather than expected, since the unchanged-store checks below mean nothing unless
    // this word went in.
    ASSERT_EQ(h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})"), "ok null");
    const std::string answer = h.call(GetParam().command, GetParam().args);
    EXPECT_EQ(answer, GetParam().answer);
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. "not found" answers count as refusals too and go through the same checks.
    if (answer.rfind("ok", 0) != 0) {
        // SQLite's || joins the values as text: a count of 1, then "cat", then "Katze". An added,
        // removed or edited word would each change the string.
        EXPECT_EQ(h.scalar("SELECT count(*) || word || meaning FROM words"), "1catKatze");
        // The untouched defaults run together: interval 60 followed by flag 0 gives "600".
        EXPECT_EQ(h.scalar("SELECT interval_minutes || is_active FROM settings"), "600");
        EXPECT_EQ(h.wake_ups(), 0);
    }
}

// Some rows pin the order of checks. TopLevelKeyTwice holds a string id as well, yet the repeated
// key is what gets reported. 9223372036854775808 is one past the signed maximum but still parses
// as an unsigned integer, while -9223372036854775809 fits no integer type and arrives as a
// floating point number, hence the different wording. Floats are quoted from the parsed value, so
// 1e0 shows as 1.0. The interval rows need the R"x( delimiter because their message ends in a
// parenthesis followed by a quote, which would close a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Boundary, ArgumentRules,
    ::testing::Values(
        Case{"UnknownName", "remove_word", R"({"id":1})", "not found"},
        Case{"NameCaseMatters", "Delete_Word", R"({"id":1})", "not found"},
        Case{"IdAsDigitString", "delete_word", R"({"id":"1"})",
             R"(error "invalid args `id` for command `delete_word`: invalid type: string \"1\", expected i64")"},
        Case{"IdWithFraction", "delete_word", R"({"id":7.5})",
             "error \"invalid args `id` for command `delete_word`: invalid type: floating point `7.5`, expected i64\""},
        Case{"IdWrittenAsFloat", "delete_word", R"({"id":1.0})",
             "error \"invalid args `id` for command `delete_word`: invalid type: floating point `1.0`, expected i64\""},
        Case{"IdWithExponent", "delete_word", R"({"id":1e0})",
             "error \"invalid args `id` for command `delete_word`: invalid type: floating point `1.0`, expected i64\""},
        Case{"IdPastInt64", "delete_word", R"({"id":9223372036854775808})",
             "error \"invalid args `id` for command `delete_word`: invalid value: integer `9223372036854775808`, "
             "expected i64\""},
        Case{"IdFarBelowInt64", "delete_word", R"({"id":-9223372036854775809})",
             "error \"invalid args `id` for command `delete_word`: invalid type: floating point "
             "`-9.223372036854776e+18`, expected i64\""},
        Case{"IdNull", "delete_word", R"({"id":null})",
             "error \"invalid args `id` for command `delete_word`: invalid type: null, expected i64\""},
        Case{"IdMissing", "delete_word", R"({"ids":1})", "error \"command delete_word missing required key id\""},
        Case{"IdAtInt64Edges", "delete_word", R"({"id":-9223372036854775808})", "ok null"},
        Case{"IdPlain", "delete_word", R"({"id":1})", "ok null"},
        Case{"ArgsNotAnObject", "get_topics", "[]",
             "error \"invalid args for command `get_topics`: expected an object of named arguments, found sequence\""},
        Case{"ArgsNotJson", "get_topics", "{",
             "error \"invalid args for command `get_topics`: [json.exception.parse_error.101] parse error at line 1, "
             "column 2: syntax error while parsing object key - unexpected end of input; expected string literal\""},
        Case{"FirstFailingArgumentDecides", "update_word", R"({"word":5,"meaning":null})",
             "error \"command update_word missing required key id\""},
        Case{"SecondArgumentNamed", "update_word", R"({"id":1,"word":5,"meaning":null})",
             "error \"invalid args `word` for command `update_word`: invalid type: integer `5`, expected a string\""},
        Case{"BooleanAsNumber", "update_settings", R"({"intervalMinutes":30,"isActive":1})",
             "error \"invalid args `isActive` for command `update_settings`: invalid type: integer `1`, expected a "
             "boolean\""},
        Case{"SettingsFlagMissing", "update_settings", R"({"intervalMinutes":30})",
             "error \"command update_settings missing required key isActive\""},
        Case{"ExtraKeysIgnored", "update_word", R"({"id":1,"word":"dog","meaning":"Hund","topic":"x","id2":3})",
             "ok null"},
        Case{"TopLevelKeyTwice", "delete_word", R"({"id":"x","id":1})",
             R"(error "delete_word: the key \"id\" is given twice")"},
        Case{"WordKeyTwice", "add_word", R"({"word":"a","meaning":"b","topic":"c","word":"d"})",
             R"(error "add_word: the key \"word\" is given twice")"},
        Case{"LoneHighSurrogate", "add_word", R"({"word":"a\ud800","meaning":"b","topic":"c"})",
             R"(error "add_word: word is not valid Unicode text")"},
        Case{"LoneLowSurrogateInNestedArgument", "get_words",
             R"({"params":{"topicId":1,"sortField":"word","sortDirection":"asc","search":"\udc00"}})",
             R"(error "get_words: params is not valid Unicode text")"},
        Case{"SurrogatePairAccepted", "update_word", R"({"id":1,"word":"\ud83d\ude00","meaning":"b","topic":"c"})",
             "ok null"},
        Case{"IntervalZero", "update_settings", R"({"intervalMinutes":0,"isActive":true})",
             R"x(error "Between 1 and 1440 minutes (24 hours)")x"},
        Case{"IntervalNegative", "update_settings", R"({"intervalMinutes":-5,"isActive":true})",
             R"x(error "Between 1 and 1440 minutes (24 hours)")x"},
        Case{"IntervalPastADay", "update_settings", R"({"intervalMinutes":1441,"isActive":false})",
             R"x(error "Between 1 and 1440 minutes (24 hours)")x"},
        Case{"IntervalHuge", "update_settings", R"({"intervalMinutes":4611686018427387904,"isActive":true})",
             R"x(error "Between 1 and 1440 minutes (24 hours)")x"},
        Case{"ParamsNotObject", "get_words", R"({"params":"all"})",
             "error \"invalid args `params` for command `get_words`: invalid type: string \\\"all\\\", expected struct "
             "GetWordsParams\""},
        Case{"ParamsKeyTwice", "get_words",
             R"({"params":{"topicId":1,"sortField":"word","sortDirection":"asc","topicId":1}})",
             "error \"invalid args `params` for command `get_words`: duplicate field `topicId`\""},
        Case{"ParamsMissingField", "get_words", R"({"params":{"topicId":1,"sortField":"word"}})",
             "error \"invalid args `params` for command `get_words`: missing field `sortDirection`\""},
        Case{"ParamsTopicIdAsString", "get_words",
             R"({"params":{"topicId":"1","sortField":"word","sortDirection":"asc"}})",
             "error \"invalid args `params` for command `get_words`: field `topicId`: invalid type: string "
             "\\\"1\\\", expected i64\""},
        Case{"ParamsSortFieldNumber", "get_words",
             R"({"params":{"topicId":1,"sortField":2,"sortDirection":"asc"}})",
             "error \"invalid args `params` for command `get_words`: field `sortField`: invalid type: integer `2`, "
             "expected a string\""},
        Case{"ParamsSearchNumber", "get_words",
             R"({"params":{"topicId":1,"sortField":"word","sortDirection":"asc","search":3}})",
             "error \"invalid args `params` for command `get_words`: field `search`: invalid type: integer `3`, "
             "expected a string\""}),
    case_name);

// Topic names are compared exactly, so "pets" and "Pets" become two rows. The repeated "pets" adds
// no topic but still uses up id 2, which is why "Pets" gets 3 and the empty name gets 4.
TEST(Commands, AddingWordsCreatesInactiveTopicsOnceAndByExactName) {
    CommandHarness h;
    for (const char* args : {R"({"word":"cat","meaning":"Katze","topic":"pets"})",
                             R"({"word":"cat","meaning":"Katze","topic":"pets"})",
                             R"({"word":"dog","meaning":"Hund","topic":"Pets","unused":true})",
                             R"({"word":"","meaning":"  ","topic":""})"}) {
        // Empty and blank texts are accepted like any others; the command makes no demand on their
        // content.
        EXPECT_EQ(h.call("add_word", args), "ok null");
    }
    // Switching the topic on makes its row differ from a freshly created one, so the check after
    // the next add can tell a kept row from a replaced one.
    h.call("toggle_topic", R"({"topic":"pets"})");
    // Topics come back in byte order of their names: the empty name, then the capital P, then the
    // small p. Ids play no part in the order.
    EXPECT_EQ(h.call("get_topics"),
              R"(ok [{"id":4,"topic":"","is_active":false},{"id":3,"topic":"Pets","is_active":false},)"
              R"({"id":1,"topic":"pets","is_active":true}])");
    EXPECT_EQ(h.call("add_word", R"({"word":"cow","meaning":"Kuh","topic":"pets"})"), "ok null");
    // An existing topic keeps its row, id and flag.
    EXPECT_EQ(h.scalar("SELECT count(*) || '/' || max(id) || '/' || is_active FROM topics WHERE topic = 'pets'"),
              "1/1/1");
    // Four adds in the loop and one after it. The two identical "cat" entries both count, so words
    // are not merged the way topics are.
    EXPECT_EQ(h.scalar("SELECT count(*) FROM words"), "5");
}

TEST(Commands, WordRecordsCarryEveryColumnInOrder) {
    CommandHarness h;
    h.call("add_word", R"({"word":"Straße","meaning":"street \"quoted\"\nline","topic":"de"})");
    // Must run before the times are pinned, which overwrites the value under test. Both sides are
    // SQLite date texts of the same fixed layout, so comparing them as text also compares them in
    // time; the 60 seconds leave room for a slow machine.
    EXPECT_EQ(h.scalar("SELECT created_at BETWEEN datetime('now', '-60 seconds') AND datetime('now') FROM words"), "1");
    pin_times(h);
    EXPECT_EQ(h.call("get_words", params(R"("topicId":1,"sortField":"word","sortDirection":"asc")")),
              R"(ok [{"id":1,"word":"Straße","meaning":"street \"quoted\"\nline","topic":"de","times_shown":0,)"
              R"("last_shown":null,"created_at":"2026-01-02 03:04:05"}])");
}

// Words of topic 1; each query's answer is shown as the ids in order.
class WordQueries : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// The parameter pair holds the fields inside `params` and the expected ids joined by commas.
// Reducing each record to its id keeps the table readable; the full answer is printed only on a
// mismatch.
TEST_P(WordQueries, ListSearchAndSort) {
    CommandHarness h;
    // Ids follow this order, starting at 1, and the expected lists depend on it. Append new words
    // at the end, and expect every unfiltered row of the table to change.
    const char* words[][2] = {{"cat", "b-meaning"}, {"Scatter", "a-meaning"}, {"Zebra", "c-meaning"},
                              {"apple", "d-meaning"}, {"École", "e"},       {"100%", "f"},
                              {"cat", "a-meaning2"}};
    for (const auto& [word, meaning] : words) {
        // The words are pasted straight into JSON text, so an entry with a quote or a backslash
        // would have to be written already escaped.
        h.call("add_word", std::string(R"({"word":")") + word + R"(","meaning":")" + meaning + R"(","topic":"t"})");
    }
    // Word 8 is a third "cat" under another topic. It would turn up in the searches for "cat" if
    // the topic filter were ever lost.
    h.call("add_word", R"({"word":"cat","meaning":"other topic","topic":"u"})");
    const std::string answer = h.call("get_words", params(GetParam().first));
    std::string ids;
    // Collects ids by text search. The marker `{"id":` is six characters long, so the id starts at
    // `at + 6` and runs to the next comma: for `{"id":7,` the length is one character. Searching
    // again from `at + 1` moves past the marker just handled.
    for (std::size_t at = answer.find("{\"id\":"); at != std::string::npos; at = answer.find("{\"id\":", at + 1)) {
        ids += (ids.empty() ? "" : ",") + answer.substr(at + 6, answer.find(',', at) - at - 6);
    }
    // The two "cat" words tie; SQLite may give them in either order, but side by side.
    const auto tie = ids.find("7,1");
    // The swap is made only where the row expects "1,7". Sorting by meaning really does put 7
    // before 1, as "a-meaning2" comes before "b-meaning", and that order must be compared
    // unchanged.
    if (tie != std::string::npos && std::string(GetParam().second).find("1,7") != std::string::npos) {
        ids.replace(tie, 3, "1,7");
    }
    EXPECT_EQ(ids, GetParam().second) << answer;
}

// The direction matches "desc" in any letter case but is not trimmed, and whatever else it holds
// sorts ascending. The sort field is matched exactly, so "Meaning" and the empty string fall back
// to the word. In searches, LIKE ignores case for ASCII letters only: "CAT" finds "Scatter", yet
// "é" does not find "École". The wildcards stay active, so "_" matches every non-empty word and
// "0%" finds "100%".
INSTANTIATE_TEST_SUITE_P(
    Cases, WordQueries,
    ::testing::Values(
        // Byte order: capitals first, accented letters after ASCII; equal words adjacent.
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc")", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"DESC")", "5,1,7,4,3,2,6"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"Desc")", "5,1,7,4,3,2,6"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"down")", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":" desc")", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"meaning","sortDirection":"asc")", "2,7,1,3,4,5,6"},
        std::pair{R"("topicId":1,"sortField":"Meaning","sortDirection":"asc")", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"","sortDirection":"")", "6,2,3,4,1,7,5"},
        // Search: trimmed of Unicode blanks, LIKE semantics kept, meaning not searched.
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"\u00a0\u3000 ca \t\u2029")",
                  "2,1,7"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"CAT")", "2,1,7"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"é")", ""},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"É")", "5"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"_")", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"0%")", "6"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"meaning")", ""},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":null)", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"")", "6,2,3,4,1,7,5"},
        std::pair{R"("topicId":1,"sortField":"word","sortDirection":"asc","search":"'; DROP TABLE words; --")", ""},
        // Ignored topic inserts still use up ids, so "u" got id 8.
        std::pair{R"("topicId":8,"sortField":"word","sortDirection":"asc")", "8"},
        std::pair{R"("topicId":99,"sortField":"word","sortDirection":"asc")", ""}));

TEST(Commands, UpdateAndDeleteTouchOnlyTheirWordAndAnswerNullForUnknownIds) {
    CommandHarness h;
    h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})");
    h.call("add_word", R"({"word":"dog","meaning":"Hund","topic":"pets"})");
    // Non-default values, so that the later comparison would show an update resetting the counter
    // or the last-shown time.
    h.sql("UPDATE words SET times_shown = 3, last_shown = '2026-02-03 04:05:06'");
    pin_times(h);

    // No topic is sent: an update changes word and meaning, and the record below keeps its topic,
    // counter and both time stamps.
    EXPECT_EQ(h.call("update_word", R"({"id":1,"word":"kitten","meaning":"Kätzchen"})"), "ok null");
    EXPECT_EQ(h.call("update_word", R"({"id":42,"word":"x","meaning":"y"})"), "ok null");
    EXPECT_EQ(h.call("delete_word", R"({"id":2})"), "ok null");
    // Deleting the same id again gives the same answer as the first time, so a caller cannot tell
    // from it whether a row was removed.
    EXPECT_EQ(h.call("delete_word", R"({"id":2})"), "ok null");
    EXPECT_EQ(h.call("get_words", params(R"("topicId":1,"sortField":"word","sortDirection":"asc")")),
              R"(ok [{"id":1,"word":"kitten","meaning":"Kätzchen","topic":"pets","times_shown":3,)"
              R"("last_shown":"2026-02-03 04:05:06","created_at":"2026-01-02 03:04:05"}])");

    EXPECT_EQ(h.call("delete_word", R"({"id":1})"), "ok null");
    // The topic outlives its words, and ids are never handed out again.
    EXPECT_EQ(h.call("get_topics"), R"(ok [{"id":1,"topic":"pets","is_active":false}])");
    // Words 1 and 2 are gone and the table is empty, so numbering based on the highest id present
    // would start at 1 again. Getting 3 shows that used ids are remembered.
    h.call("add_word", R"({"word":"eel","meaning":"Aal","topic":"pets"})");
    EXPECT_EQ(h.scalar("SELECT id FROM words"), "3");
}

TEST(Commands, ToggleTopicAnswersWhetherARowWasSwitched) {
    CommandHarness h;
    EXPECT_EQ(h.call("get_topics"), "ok []");
    h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})");
    // The name must match in letter case too; false means that no row was switched.
    EXPECT_EQ(h.call("toggle_topic", R"({"topic":"Pets"})"), "ok false");
    EXPECT_EQ(h.call("toggle_topic", R"({"topic":"pets"})"), "ok true");
    EXPECT_EQ(h.call("get_topics"), R"(ok [{"id":1,"topic":"pets","is_active":true}])");
    // Still true although the topic is now off: the answer reports that a row was found, not the
    // state it ended in.
    EXPECT_EQ(h.call("toggle_topic", R"({"topic":"pets"})"), "ok true");
    EXPECT_EQ(h.call("get_topics"), R"(ok [{"id":1,"topic":"pets","is_active":false}])");
    // Any non-zero flag counts as on and switches to off.
    h.sql("UPDATE topics SET is_active = 7");
    EXPECT_EQ(h.call("get_topics"), R"(ok [{"id":1,"topic":"pets","is_active":true}])");
    h.call("toggle_topic", R"({"topic":"pets"})");
    EXPECT_EQ(h.scalar("SELECT is_active FROM topics"), "0");
    // Switching topics sends nothing to the scheduler, unlike saving settings.
    EXPECT_EQ(h.wake_ups(), 0);
}

TEST(Commands, SettingsWithinADayAreStoredAndEverySaveWakesTheScheduler) {
    CommandHarness h;
    EXPECT_EQ(h.call("get_settings"), R"(ok {"id":1,"interval_minutes":60,"is_active":false})");
    // An ordinary value and then both ends of the allowed range: 1 and 1440 are accepted, while
    // the boundary table refuses 0 and 1441.
    for (const auto& [args, stored] :
         {std::pair{R"({"intervalMinutes":30,"isActive":true})", R"({"id":1,"interval_minutes":30,"is_active":true})"},
          std::pair{R"({"intervalMinutes":1,"isActive":false})", R"({"id":1,"interval_minutes":1,"is_active":false})"},
          std::pair{R"({"intervalMinutes":1440,"isActive":true})",
                    R"({"id":1,"interval_minutes":1440,"is_active":true})"}}) {
        EXPECT_EQ(h.call("update_settings", args), "ok null");
        EXPECT_EQ(h.call("get_settings"), std::string("ok ") + stored);
        // One in every round, not 1, 2, 3: the harness counts the wake-ups since it was last
        // asked, so each reading starts the count afresh.
        EXPECT_EQ(h.wake_ups(), 1);
    }
    // Two identical saves still give two wake-ups, so the command does not compare the new values
    // with the stored ones first.
    h.call("update_settings", R"({"intervalMinutes":5,"isActive":true})");
    h.call("update_settings", R"({"intervalMinutes":5,"isActive":true})");
    EXPECT_EQ(h.wake_ups(), 2);

    // A missing row: nothing stored, still null and still a wake-up.
    h.sql("DELETE FROM settings");
    EXPECT_EQ(h.call("update_settings", R"({"intervalMinutes":5,"isActive":true})"), "ok null");
    EXPECT_EQ(h.wake_ups(), 1);
    EXPECT_EQ(h.call("get_settings"), R"(error "Query returned no rows")");
}

TEST(Commands, AFailingStatementAnswersSqliteMessageAndSendsNoWakeUp) {
    CommandHarness h;
    // Topics must stay, because the failed add below has to get past its topic insert before it
    // meets the missing words table.
    h.sql("DROP TABLE settings; DROP TABLE words");
    EXPECT_EQ(h.call("update_settings", R"({"intervalMinutes":5,"isActive":true})"),
              R"(error "no such table: settings")");
    EXPECT_EQ(h.wake_ups(), 0);
    EXPECT_EQ(h.call("add_word", R"({"word":"a","meaning":"b","topic":"kept"})"), R"(error "no such table: words")");
    // Both statements are one transaction: the topic row went with the failed word.
    EXPECT_EQ(h.call("get_topics"), "ok []");
}

// Set up by hand instead of through the harness, so that the receiving end of the channel can be
// destroyed while the sender stays registered.
TEST(Commands, SettingsAnswerTheSchedulerChannelEvenWhenNobodyListens) {
    auto states = std::make_shared<StateRegistry>();
    const TempDir dir;
    states->manage(*db::open_word_store(dir.path()));
    {
        // The receiver dies at the end of this block, and the registered handle keeps a copy of
        // the sender. The wake-up sent by the command below then reaches nobody, and the save must
        // still answer null.
        auto [sender, receiver] = make_wake_channel();
        states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{sender}));
    }
    // No task runner is handed over. The command under test answers during dispatch itself, so the
    // answer can be checked directly after the call.
    Dispatcher dispatcher(states, nullptr);
    commands::add_word_store_commands(dispatcher);
    std::vector<Answer> answers;
    dispatcher.dispatch("update_settings", R"({"intervalMinutes":5,"isActive":true})",
                        [&](Answer a) { answers.push_back(std::move(a)); });
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].json, "null");
}

// The guard is still held when the exception leaves the block, and releasing it during unwinding
// is what poisons the lock. No later call can clear that, so the loop may use one harness for all
// commands.
TEST(Commands, PoisonedLockAnswersTheLockFailureTextForEveryCommand) {
    CommandHarness h;
    h.call("add_word", R"({"word":"cat","meaning":"Katze","topic":"pets"})");
    EXPECT_THROW(
        {
            auto held = h.db().lock();
            throw std::runtime_error("a holder failed");
        },
        std::runtime_error);
    // The message is placed between the quotes without escaping, so this comparison holds only
    // while the text has no character that JSON would escape.
    const std::string poisoned = std::string("error \"") + lock_failure_text + "\"";
    // All eight commands are called with valid arguments, since an argument error could otherwise
    // be answered in place of the lock failure.
    for (const auto& [name, args] : {std::pair{"add_word", R"({"word":"a","meaning":"b","topic":"c"})"},
                                     std::pair{"get_words", R"({"params":{"topicId":1,"sortField":"word","sortDirection":"asc"}})"},
                                     std::pair{"update_word", R"({"id":1,"word":"a","meaning":"b"})"},
                                     std::pair{"delete_word", R"({"id":1})"}, std::pair{"get_topics", "{}"},
                                     std::pair{"toggle_topic", R"({"topic":"pets"})"}, std::pair{"get_settings", "{}"},
                                     std::pair{"update_settings", R"({"intervalMinutes":1,"isActive":true})"}}) {
        EXPECT_EQ(h.call(name, args), poisoned) << name;
    }
    EXPECT_EQ(h.wake_ups(), 0);
}

// `levels` levels of nesting in all, the argument object being the first, the rest in `word`.
std::string nested_word(std::size_t levels) {
    // The object takes the first level, so nested_word(64) writes 63 opening and 63 closing
    // brackets. `levels` must be at least 1, as 0 would wrap round to an enormous length.
    return R"({"meaning":"m","topic":"t","word":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
           "}";
}

// An object of `keys` distinct keys of four letters, each with the value 0, then `rest`.
std::string many_keys(std::size_t keys, const std::string& rest) {
    // Each key is followed by a comma, so `rest` must not be empty or the text would not be valid
    // JSON.
    std::string text = "{";
    for (std::size_t i = 0; i < keys; ++i) {
        char key[] = "\"aaaa\":0,";
        // Writes `i` in base 26 with the last letter changing fastest, index 0 being the quote: 27
        // gives "aabb". Four letters allow 456,976 different keys, but "word" itself comes up at i
        // = 396,581, so larger counts would collide with the real argument.
        for (std::size_t n = i, at = 4; at > 0; n /= 26, --at) key[at] = static_cast<char>('a' + n % 26);
        text += key;
    }
    return text + rest + "}";
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The expected form of a shortened quote: 200 characters, then the three UTF-8 bytes of an
// ellipsis.
std::string quoted_start(char c) { return std::string(200, c) + "\xE2\x80\xA6"; }

// Holds std::string where the other table has literals, because these texts are assembled at run
// time and can be megabytes long.
struct BoundCase {
    const char* name;
    const char* command;
    std::string args;
    std::string answer;           // the whole answer, or with `prefix_only` how it begins
    bool prefix_only = false;
};

// GoogleTest finds this overload through the namespace of the type and uses it to print
// parameters, so a report shows the row's name instead of the contents of the object.
void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

std::string bound_case_name(const ::testing::TestParamInfo<BoundCase>& info) { return info.param.name; }

// What a call may send: how deep, how long, and how much of it an error quotes back.
class ArgumentBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ArgumentBounds, RefusedOrQuotedShort) {
    CommandHarness h;
    const std::string answer = h.call(GetParam().command, GetParam().args);
    if (GetParam().prefix_only) {
        EXPECT_EQ(answer.substr(0, GetParam().answer.size()), GetParam().answer);
        // Matching the beginning alone would miss an answer that goes on to quote the whole input;
        // the size limit catches that.
        EXPECT_LT(answer.size(), 400U);
    } else {
        EXPECT_EQ(answer, GetParam().answer);
    }
}

// Depth 64 passes the nesting check and fails only on the type of `word`; depth 65 is refused
// before that. For imports, total size alone does not decide: 1,100,000 junk entries of two bytes,
// about 2.2 MB, are refused, while 450,000 lines of five bytes, 2.25 MB, are accepted as `text`.
// Those lines are all the same pair, so one counts as imported and 449,999 as duplicates.
INSTANTIATE_TEST_SUITE_P(
    Boundary, ArgumentBounds,
    ::testing::Values(
        BoundCase{"DepthAtTheBound", "add_word", nested_word(64),
                  "error \"invalid args `word` for command `add_word`: invalid type: sequence, expected a string\""},
        BoundCase{"OneLevelTooDeep", "add_word", nested_word(65),
                  R"(error "add_word: the arguments are nested too deeply")"},
        BoundCase{"SixtyThousandLevels", "add_word", nested_word(60'000),
                  R"(error "add_word: the arguments are nested too deeply")"},
        BoundCase{"PastTheOrdinarySize", "add_word",
                  R"({"word":"w","topic":"t","meaning":")" + std::string(1U << 20U, 'm') + "\"}",
                  R"(error "add_word: the arguments are too large")"},
        BoundCase{"ImportPastItsOwnSize", "import_words",
                  R"({"topic":null,"dryRun":true,"text":")" + std::string(commands::max_import_args_bytes, 'a') + "\"}",
                  R"(error "import_words: the arguments are too large")"},
        BoundCase{"ImportWithAMillionJunkValues", "import_words",
                  R"({"topic":null,"dryRun":true,"text":"a,b\n","junk":[0)" + repeated(",0", 1'100'000) + "]}",
                  R"(error "import_words: the arguments are too large")"},
        BoundCase{"ImportLongerThanTheOrdinarySize", "import_words",
                  R"({"topic":null,"dryRun":true,"text":")" + repeated("x,y\\n", 450'000) + "\"}",
                  R"(ok {"lines":450000,"imported":1,"duplicates":449999,)", true},
        BoundCase{"LongStringQuotedShort", "delete_word", R"({"id":")" + std::string(1'000'000, 's') + "\"}",
                  "error \"invalid args `id` for command `delete_word`: invalid type: string \\\"" +
                      quoted_start('s') + "\\\", expected i64\""},
        BoundCase{"LongDuplicateKeyQuotedShort", "get_words",
                  R"({"params":{"topicId":1,"sortField":"word","sortDirection":"asc",")" + std::string(100'000, 'k') +
                      R"(":1,")" + std::string(100'000, 'k') + R"(":2}})",
                  "error \"invalid args `params` for command `get_words`: duplicate field `" + quoted_start('k') + "`\""},
        BoundCase{"ParserQuotesLittleOfAnOpenString", "get_topics", R"({")" + std::string(500'000, 'p'),
                  "error \"invalid args for command `get_topics`: [json.exception.parse_error.101]", true}),
    bound_case_name);

TEST(Dispatcher, AHundredThousandKeysAreReadLikeThree) {
    CommandHarness h;
    const std::string args = many_keys(100'000, R"("word":"w","meaning":"m","topic":"t")");
    // At nine bytes a key the text comes to a little over 900,000 bytes. If it ever passed the
    // limit, the call would be refused for its size and the test would say nothing about many
    // keys.
    ASSERT_LE(args.size(), max_args_bytes);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(h.call("add_word", args), "ok null");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(h.scalar("SELECT count(*) || word FROM words"), "1w");
    // The time is only reported. No limit is asserted, so a slow machine cannot fail the test.
    std::printf("add_word with 100,000 argument keys answered in %.0f ms\n", took.count());
}

TEST(Dispatcher, TheNotFoundTextQuotesAtMostTwoHundredCharacters) {
    EXPECT_EQ(unknown_command_text("remove_word"), "command remove_word not found");
    EXPECT_EQ(unknown_command_text(std::string(100'000'000, 'n')), "command " + quoted_start('n') + " not found");
    // Characters, not bytes, and a character is never cut in two.
    std::string accents;
    // Each é takes two bytes, so the text has 300 characters in 600 bytes. The expected cut keeps
    // 200 characters, which is 400 bytes; counting bytes instead would keep only 100 of them.
    for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
    std::string first;
    for (int i = 0; i < 200; ++i) first += "\xC3\xA9";
    EXPECT_EQ(unknown_command_text(accents), "command " + first + "\xE2\x80\xA6 not found");
}

TEST(Dispatcher, TaskModeAnswersFromTheTaskAndUnregisteredStateIsAnError) {
    auto states = std::make_shared<StateRegistry>();
    std::vector<std::function<void()>> queued;
    std::vector<Work> rooms;
    // Stands in for the real task runner: it notes the kind of work asked for and stores the task,
    // so the test decides when the tasks run and needs no threads.
    Dispatcher dispatcher(states, [&](Work work, std::function<void()> task) {
        rooms.push_back(work);
        queued.push_back(std::move(task));
    });
    dispatcher.add({"slow", Mode::Task, [](const Call& call) -> Outcome {
                        // The arguments are read inside the handler, so in task mode a missing key
                        // is also reported only when the task runs.
                        auto in = call.read(arg<std::string>("email"));
                        if (!in) return std::move(in).take_error();
                        return to_json_text(Json(std::get<0>(*in)));
                    }});
    dispatcher.add({"online", Mode::NetworkTask, [](const Call&) -> Outcome { return std::string("true"); }});
    dispatcher.add({"spoken", Mode::SpeechTask, [](const Call&) -> Outcome { return std::string("false"); }});
    // Asks for a state that was never registered. Reading it must give an error that names both
    // the field and the command.
    dispatcher.add({"needs_state", Mode::Immediate, [](const Call& call) -> Outcome {
                        auto in = call.read(state<DbState>("state"));
                        if (!in) return std::move(in).take_error();
                        return std::string("null");
                    }});

    std::vector<std::string> answers;
    auto record = [&](Answer a) { answers.push_back((a.ok ? "ok " : "error ") + a.json); };
    EXPECT_TRUE(dispatcher.dispatch("slow", R"({"email":"a@b.c"})", record));
    EXPECT_TRUE(dispatcher.dispatch("slow", R"({})", record));
    EXPECT_TRUE(dispatcher.dispatch("online", R"({})", record));
    EXPECT_TRUE(dispatcher.dispatch("spoken", R"({})", record));
    // Four calls have been accepted, one of them bound to fail, and none may answer before its
    // task has run.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(dispatcher.dispatch("needs_state", "{}", record));
    // Five calls but four tasks: the immediate command ran inside dispatch and was never queued.
    ASSERT_EQ(queued.size(), 4U);
    EXPECT_EQ(rooms, (std::vector<Work>{Work::Local, Work::Local, Work::Network, Work::Speech}));
    for (auto& task : queued) {
        task();
    }
    // The state error comes first although it was dispatched last, because it was answered at
    // once. The others follow in the order their tasks were run.
    EXPECT_EQ(answers, (std::vector<std::string>{
                           R"(error "state not managed for field `state` on command `needs_state`")",
                           R"(ok "a@b.c")", R"(error "command slow missing required key email")", "ok true",
                           "ok false"}));
}

}  // namespace
}  // namespace quillory::test
