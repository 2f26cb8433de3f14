// Known words, preferences and progress through the commands on a real file, and the quiet
// hours' arithmetic.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "learning/quiet_hours.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// Times of day are minutes since midnight in parse_clock, clock_text and the ends of a span, while
// the current time and what is left are in seconds.
TEST(QuietHours, ClockTextsAndWhatIsLeftOfASpan) {
    // The form is exactly two digits, a colon and two digits. "+1:00" has the right length and
    // would pass a number parser that takes signs; "07:00 " checks that nothing may trail.
    for (const char* bad : {"24:00", "7:00", "07:60", "07-00", "07:00 ", "", "ab:cd", "+1:00"}) {
        EXPECT_EQ(learning::parse_clock(bad), std::nullopt) << bad;
    }
    // Midnight is a valid 0, so callers must test whether there is a value, not whether it is
    // zero.
    EXPECT_EQ(learning::parse_clock("00:00"), 0);
    EXPECT_EQ(learning::parse_clock("23:59"), 23 * 60 + 59);
    EXPECT_EQ(learning::clock_text(7 * 60 + 5), "07:05");

    struct Case {
        const char* name;
        int start, end;
        std::chrono::seconds now;
        std::optional<std::chrono::seconds> left;
    };
    // A span includes its start but not its end. A start later than its end runs across midnight:
    // for 22:00 to 07:00, at 23:00 there is 1 hour to midnight plus 7 after it, 8 in all, and at
    // 06:30 just 30 minutes. Equal ends mean no quiet time at all, not a whole day.
    const Case cases[] = {
        {"inside, same day", 10 * 60, 12 * 60, 11h, 1h},
        {"at the start", 10 * 60, 12 * 60, 10h, 2h},
        {"at the end", 10 * 60, 12 * 60, 12h, std::nullopt},
        {"a second before the end", 10 * 60, 12 * 60, 12h - 1s, 1s},
        {"before", 10 * 60, 12 * 60, 9h, std::nullopt},
        {"across midnight, evening", 22 * 60, 7 * 60, 23h, 8h},
        {"across midnight, morning", 22 * 60, 7 * 60, 6h + 30min, 30min},
        {"across midnight, at its end", 22 * 60, 7 * 60, 7h, std::nullopt},
        {"across midnight, midday", 22 * 60, 7 * 60, 12h, std::nullopt},
        {"midnight itself", 22 * 60, 7 * 60, 0s, 7h},
        {"no span", 8 * 60, 8 * 60, 8h, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(learning::quiet_time_left({c.start, c.end}, c.now), c.left) << c.name;
    }
}

// The helpers hand ids around as text, ready to be joined into a command's JSON arguments, and
// return raw answers with their "ok " or "error " in front. Ids are looked up by name at each
// call, so a renamed topic must be asked for by its new name.
class Learning : public ::testing::Test {
protected:
    std::string id_of(const std::string& word) { return h_.scalar("SELECT id FROM words WHERE word = '" + word + "'"); }
    std::string topic_id(const std::string& topic) { return h_.scalar("SELECT id FROM topics WHERE topic = '" + topic + "'"); }
    std::string known(const std::string& topic) { return h_.call("get_known_words", R"({"topicId":)" + topic_id(topic) + "}"); }
    std::string mark(const std::string& id, bool is_known) {
        return h_.call("set_word_known", R"({"id":)" + id + R"(,"known":)" + (is_known ? "true" : "false") + "}");
    }

    CommandHarness h_;
};

TEST_F(Learning, KnownWordsFollowTheirWordsThroughRenamesAndDeletes) {
    for (const char* args : {R"({"word":"chat","meaning":"cat","topic":"French"})", R"({"word":"chien","meaning":"dog","topic":"French"})",
                             R"({"word":"Hund","meaning":"dog","topic":"German"})"}) {
        h_.call("add_word", args);
    }
    EXPECT_EQ(known("French"), "ok []");
    EXPECT_EQ(mark(id_of("chat"), true), "ok null");
    EXPECT_EQ(mark(id_of("chat"), true), "ok null");  // twice is once
    EXPECT_EQ(mark(id_of("chien"), true), "ok null");
    EXPECT_EQ(mark(id_of("Hund"), true), "ok null");
    // "Hund" is marked as well but belongs to German, so it must not appear in this list.
    EXPECT_EQ(known("French"), "ok [" + id_of("chat") + "," + id_of("chien") + "]");
    EXPECT_EQ(mark(id_of("chien"), false), "ok null");
    EXPECT_EQ(known("French"), "ok [" + id_of("chat") + "]");
    // Marking a word that doesn't exist is an error, whereas asking for the known words of a topic
    // that doesn't exist gives an empty list.
    EXPECT_EQ(mark("999", true), R"(error "There is no word with id 999")");
    EXPECT_EQ(h_.call("get_known_words", R"({"topicId":999})"), "ok []");

    h_.call("rename_topic", R"({"id":)" + topic_id("French") + R"(,"name":"Français"})");
    // The mark is reached through the word and its topic's id, so a new topic name leaves it in
    // place.
    EXPECT_EQ(known("Français"), "ok [" + id_of("chat") + "]");
    // Deleted one by one or with the topic, a word is forgotten.
    h_.call("delete_word", R"({"id":)" + id_of("chat") + "}");
    // "Hund" is still marked known when its topic goes, so this covers the removal of marks along
    // with a whole topic.
    h_.call("delete_topic", R"({"id":)" + topic_id("German") + "}");
    // Counted in the table itself: get_known_words answers an empty list for a missing topic,
    // which would hide rows left behind.
    EXPECT_EQ(h_.scalar("SELECT count(*) FROM known_words"), "0");
}

TEST_F(Learning, PreferencesStartAtTheSystemThemeWithoutQuietHoursAndRefuseWhatCannotBeStored) {
    const std::string defaults =
        R"({"theme":"system","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.9,"quiz":false,"speakReminders":false,"language":null,"relearningSteps":[10]})";
    EXPECT_EQ(h_.call("get_preferences"), "ok " + defaults);
    // Most values differ from the defaults, so a key that was dropped on the way to the file would
    // show up in the answer.
    const std::string saved =
        R"({"theme":"dark","quietStart":"22:30","quietEnd":"07:00","spaced":true,"retention":0.85,"quiz":true,"speakReminders":false,"language":null,"relearningSteps":[10]})";
    EXPECT_EQ(h_.call("update_preferences", saved), "ok null");
    EXPECT_EQ(h_.call("get_preferences"), "ok " + saved);
    // Every window hears of it, and the scheduler is woken to read the new hours.
    EXPECT_EQ(h_.desktop().events().back(), (RecordingDesktop::Event{"preferences-changed", saved}));
    // Reading the count also starts it afresh: it is 1 here and 0 after the refusals below, with
    // no reset between.
    EXPECT_EQ(h_.wake_ups(), 1U);

    struct Refusal {
        const char* args;
        const char* answer;
    };
    // Matching is strict: "Dark" is not "dark". Retention is a fraction, so 90 is out of range
    // rather than read as a percentage. A missing half of the quiet hours is refused like a null
    // one, even though a stored value exists for it.
    const Refusal refusals[] = {
        {R"({"theme":"blue","quietStart":null,"quietEnd":null})", R"(error "The theme must be \"system\", \"light\" or \"dark\"")"},
        {R"({"theme":"Dark","quietStart":null,"quietEnd":null})", R"(error "The theme must be \"system\", \"light\" or \"dark\"")"},
        {R"({"theme":"light","quietStart":"22:00","quietEnd":null})", R"(error "Quiet hours need both a start and an end")"},
        {R"({"theme":"light","quietStart":null,"quietEnd":"07:00"})", R"(error "Quiet hours need both a start and an end")"},
        {R"({"theme":"light","quietStart":"24:00","quietEnd":"07:00"})", R"(error "A time of day is written HH:MM, from 00:00 to 23:59: \"24:00\"")"},
        {R"({"theme":"light","quietStart":"22:00","quietEnd":"7:00"})", R"(error "A time of day is written HH:MM, from 00:00 to 23:59: \"7:00\"")"},
        {R"({"theme":"light","quietStart":"08:00","quietEnd":"08:00"})", R"(error "Quiet hours cannot start and end at the same time")"},
        {R"({"theme":"light","quietStart":1,"quietEnd":"08:00"})", nullptr},
        // Quiet hours are given as one: both or neither.
        {R"({"theme":"light","quietStart":null})", R"(error "Quiet hours need both a start and an end")"},
        {R"({"quietEnd":"07:00"})", R"(error "Quiet hours need both a start and an end")"},
        {R"({"retention":0.69})", R"(error "Desired retention must be from 0.70 to 0.97")"},
        {R"({"retention":0.975})", R"(error "Desired retention must be from 0.70 to 0.97")"},
        {R"({"retention":90})", R"(error "Desired retention must be from 0.70 to 0.97")"},
        {R"({"retention":"0.9"})", R"(error "invalid args `retention` for command `update_preferences`: invalid type: string \"0.9\", expected f64")"},
        {R"({"spaced":1})", R"(error "invalid args `spaced` for command `update_preferences`: invalid type: integer `1`, expected a boolean")"},
    };
    for (const Refusal& r : refusals) {
        const std::string answer = h_.call("update_preferences", r.args);
        // A null answer in the table means that just the beginning of the message is checked, up
        // to the name of the argument.
        if (r.answer != nullptr) {
            EXPECT_EQ(answer, r.answer) << r.args;
        } else {
            EXPECT_TRUE(answer.starts_with("error \"invalid args `quietStart`")) << answer;
        }
    }
    // A refused update is refused whole. Several of the cases carry a valid "light" theme beside
    // bad quiet hours, yet the theme is still dark; nor was the scheduler woken.
    EXPECT_EQ(h_.call("get_preferences"), "ok " + saved);
    EXPECT_EQ(h_.wake_ups(), 0U);

    // An omitted key keeps its stored value; the edges of the retention are allowed.
    EXPECT_EQ(h_.call("update_preferences", R"({"retention":0.7})"), "ok null");
    EXPECT_EQ(h_.call("update_preferences", R"({"spaced":false,"retention":0.97})"), "ok null");
    // An empty object is a valid update that changes nothing.
    EXPECT_EQ(h_.call("update_preferences", "{}"), "ok null");
    EXPECT_EQ(h_.call("get_preferences"),
              R"(ok {"theme":"dark","quietStart":"22:30","quietEnd":"07:00","spaced":false,"retention":0.97,"quiz":true,"speakReminders":false,"language":null,"relearningSteps":[10]})");
    // Off again: both null, the rest as it was.
    EXPECT_EQ(h_.call("update_preferences", R"({"theme":"system","quietStart":null,"quietEnd":null})"), "ok null");
    EXPECT_EQ(h_.call("get_preferences"),
              R"(ok {"theme":"system","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.97,"quiz":true,"speakReminders":false,"language":null,"relearningSteps":[10]})");
    // The older row deleted by another tool: its keys read as defaults, the review's stay.
    h_.sql("DELETE FROM preferences");
    // Retention 0.97 and quiz true are not the defaults, 0.9 and false, so their survival shows
    // that they don't live in the deleted row.
    EXPECT_EQ(h_.call("get_preferences"),
              R"(ok {"theme":"system","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.97,"quiz":true,"speakReminders":false,"language":null,"relearningSteps":[10]})");
}

TEST_F(Learning, ProgressCountsPerTopicAndPerDayWithTheStreakOfDaysInARow) {
    // Three characters are cut off, the "ok " in front of the JSON.
    Json empty = Json::parse(h_.call("get_progress").substr(3));
    EXPECT_EQ(empty["topics"], Json::array());
    // The days are listed even when nothing happened on them, oldest first: 29 days back up to
    // today makes 30. They are local calendar days, hence 'localtime' in the queries that check
    // both ends.
    ASSERT_EQ(empty["days"].size(), 30U);
    EXPECT_EQ(empty["days"].back()["day"], h_.scalar("SELECT date('now', 'localtime')"));
    EXPECT_EQ(empty["days"].front()["day"], h_.scalar("SELECT date('now', 'localtime', '-29 days')"));
    EXPECT_EQ(empty["today"], 0);
    EXPECT_EQ(empty["streak"], 0);

    for (const char* args : {R"({"word":"chat","meaning":"cat","topic":"French"})", R"({"word":"chien","meaning":"dog","topic":"French"})",
                             R"({"word":"Hund","meaning":"dog","topic":"German"})"}) {
        h_.call("add_word", args);
    }
    h_.call("set_word_known", R"({"id":)" + id_of("chien") + R"(,"known":true})");
    // Two showings of one word must still count as 1 in the topic's "shown", which counts words,
    // not reminders.
    h_.sql("UPDATE words SET times_shown = 2 WHERE word = 'chat'");
    // Reminders today (twice), yesterday, the day before, and four days ago: a streak of three.
    const auto log_at = [&](const std::string& days_ago) {
        // shown_at is kept in UTC, so local noon is converted before it is stored. Noon keeps each
        // row well inside its local day, whatever the time zone's offset.
        h_.sql("INSERT INTO reminder_log (word_id, topic, shown_at) VALUES (1, 'French', "
               "datetime(date('now', 'localtime', '-" + days_ago + " days') || ' 12:00:00', 'utc'))");
    };
    // Day 3 is left out to break the streak, and day 40 lies outside the 30 days reported.
    for (const char* days_ago : {"0", "0", "1", "2", "4", "40"}) log_at(days_ago);

    const Json progress = Json::parse(h_.call("get_progress").substr(3));
    EXPECT_EQ(progress["topics"].dump(),
              R"([{"id":)" + topic_id("French") + R"(,"topic":"French","words":2,"shown":1,"known":1,"due":0},)"
              R"({"id":)" + topic_id("German") + R"(,"topic":"German","words":1,"shown":0,"known":0,"due":0}])");
    EXPECT_EQ(progress["today"], 2);
    // Today, yesterday and the day before make 3; the empty day 3 ends the run, so day 4 doesn't
    // count.
    EXPECT_EQ(progress["streak"], 3);
    std::string counts;
    // One digit per day, today last: the ending "10112" is day 4, the gap, days 2 and 1, then
    // today's two reminders. Counts must stay below 10 for the positions to line up.
    for (const Json& day : progress["days"]) counts += std::to_string(day["count"].get<int>());
    EXPECT_EQ(counts, "000000000000000000000000010112");

    // Nothing yet today: the run up to yesterday still stands; a gap before it ends it.
    h_.sql("DELETE FROM reminder_log WHERE date(shown_at, 'localtime') = date('now', 'localtime')");
    EXPECT_EQ(Json::parse(h_.call("get_progress").substr(3))["streak"], 2);
    // With today and yesterday both empty the streak is 0, although the day before yesterday still
    // has its reminder.
    h_.sql("DELETE FROM reminder_log WHERE date(shown_at, 'localtime') = date('now', 'localtime', '-1 days')");
    EXPECT_EQ(Json::parse(h_.call("get_progress").substr(3))["streak"], 0);
}

}  // namespace
}  // namespace quillory::test
