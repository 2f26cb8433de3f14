// The memory model fitted to the learner's own grades, through the commands a page calls: on a
// real word book whose grade log the learner made, word by word.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "db/memory_weights.hpp"
#include "db/reviews.hpp"
#include "learning/memory_fit.hpp"
#include "support/command_harness.hpp"

namespace quillory {
namespace {

using test::CommandHarness;
constexpr std::int64_t first_day = 20'000;

// `words` words graded `grades` times each, on learning days spread as a learner's reviews
// are, with recall drawn from the default model, so the fit has something real to find.
void grade_words(CommandHarness& h, int words, int grades) {
    // The fixed seed makes runs with the same standard library draw the same grades. The
    // distribution's algorithm is left to each library, so the tests below check counts, order and
    // direction, not exact fitted figures.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> chance(0, 1);
    // Hundreds of grades, each its own transaction: not waited onto the disk one by one.
    h.sql("PRAGMA synchronous = OFF");
    h.sql("INSERT INTO topics (topic) VALUES ('Fit')");
    for (int w = 0; w < words; ++w) {
        h.sql("INSERT INTO words (word, meaning, topic) VALUES ('w" + std::to_string(w) + "', 'm', 'Fit')");
    }
    for (int round = 0; round < grades; ++round) {
        // Words are addressed by row id, which starts at 1 in a fresh book, while their names
        // start at w0. Grading goes round by round, so the last word holds the newest grade in the
        // log.
        for (int w = 1; w <= words; ++w) {
            // Only a first grade keeps this day: w % 3 puts words 1, 2 and 3 on days 20001, 20002
            // and 20000. Later rounds replace it with a day worked out from the word's own memory.
            std::int64_t day = first_day + round * 3 + w % 3;
            // Later rounds replace this value but still make the draw, so moving it into a
            // first-round branch would shift every random number after it.
            bool recalled = chance(random) < 0.8;
            if (round > 0) {
                // Day and stability come back as one text joined by a space, split again below.
                // The row exists because the word's first grade wrote it.
                const std::string last = h.scalar("SELECT last_day || ' ' || stability FROM word_memory WHERE word_id = " +
                                                  std::to_string(w));
                const std::int64_t last_day = std::stoll(last.substr(0, last.find(' ')));
                const double stability = std::stod(last.substr(last.find(' ') + 1));
                // The gap is 0.5 to 1.5 times the stability, rounded, and at least one day, so no
                // word is graded twice on a day. A stability of 2.3065 gives a gap of 1 to 3 days.
                day = last_day + std::max<std::int64_t>(1, std::llround(stability * (0.5 + chance(random))));
                // The chance of a good grade is the model's own recall for that gap: a gap equal
                // to the stability gives 0.9, a longer one less.
                recalled = chance(random) < learning::retrievability(static_cast<double>(day - last_day), stability);
            }
            // Each word runs on its own timeline, so the clock may step backwards from one word to
            // the next.
            h.set_now(day);
            const std::string answer =
                h.call("grade_word", R"({"id":)" + std::to_string(w) + R"(,"grade":")" + (recalled ? "good" : "again") + R"("})");
            // A fatal assertion leaves only this helper; the test that called it carries on with a
            // partly graded book.
            ASSERT_EQ(answer.rfind("ok ", 0), 0U) << answer;
        }
    }
}

// The check is EXPECT because ASSERT cannot be used in a function that returns a value. The
// ordered JSON type keeps keys as the command wrote them, which the key order checks rely on.
nlohmann::ordered_json ok_json(const std::string& answer) {
    EXPECT_EQ(answer.rfind("ok ", 0), 0U) << answer;
    return nlohmann::ordered_json::parse(answer.substr(answer.find(' ') + 1));
}

TEST(FittedModel, ANewBookUsesTheDefaultsAndASmallLogSaysHowMuchIsMissing) {
    CommandHarness h;
    const auto model = ok_json(h.call("get_memory_model"));
    EXPECT_EQ(model.dump().substr(0, 12), R"({"weights":[)");
    EXPECT_EQ(model["source"], "default");
    EXPECT_TRUE(model["fittedAt"].is_null());
    EXPECT_EQ(model["reviews"], 0);
    EXPECT_EQ(model["grades"], 0);
    EXPECT_EQ(model["words"], 0);
    // The comparison is exact, so the weights must pass through JSON text without losing a digit.
    EXPECT_EQ(model["weights"].get<std::vector<double>>(),
              std::vector<double>(learning::default_weights.begin(), learning::default_weights.end()));

    // 50 words with 3 grades each make 150 grades, which leaves 250 of the 400 and 50 of the 100
    // words missing.
    grade_words(h, 50, 3);
    EXPECT_EQ(h.call("optimize_memory_model"),
              R"(error "The model is fitted from 400 grades on 100 words: 250 more grades and 50 more words are needed")");
}

TEST(FittedModel, WeightsOutsideTheirRangeOrOfAnotherCountAreRefusedByName) {
    CommandHarness h;
    struct Case {
        const char* args;
        const char* answer;
    };
    std::vector<double> too_decayed(learning::default_weights.begin(), learning::default_weights.end());
    too_decayed[20] = 0.9;
    std::vector<double> negative = too_decayed;
    // The copy carries the bad w20 along; putting it back in range leaves w8 as the only weight to
    // be refused.
    negative[20] = 0.2;
    negative[8] = -1;
    const std::string first = R"({"weights":)" + nlohmann::json(too_decayed).dump() + "}";
    const std::string second = R"({"weights":)" + nlohmann::json(negative).dump() + "}";
    // The cases hold bare pointers into `first` and `second`, so both strings must outlive the
    // loop.
    for (const Case& c : {Case{first.c_str(), R"(error "w20 must be between 0.1 and 0.8")"},
                          Case{second.c_str(), R"(error "w8 must be between 0 and 4.5")"},
                          Case{R"({"weights":[1,2,3]})",
                               R"(error "invalid args `weights` for command `set_memory_model`: invalid type: sequence, expected an array of 21 weights")"}}) {
        EXPECT_EQ(h.call("set_memory_model", c.args), c.answer) << c.args;
    }
    EXPECT_EQ(ok_json(h.call("get_memory_model"))["source"], "default");
}

TEST(FittedModel, AFitIsShownThenAdoptedReplayingEveryWordAndGoingBackRestoresTheDefaults) {
    CommandHarness h;
    // 120 words with 5 grades each give 600, above both minimums, and every grade counts as a
    // review in the answer, a word's first one included.
    grade_words(h, 120, 5);
    // Due days and stabilities joined into one text serve as a fingerprint of all memories,
    // compared again once the fit is adopted.
    const std::string before = h.scalar("SELECT group_concat(due_day || ':' || stability, ',') FROM word_memory");

    const auto fit = ok_json(h.call("optimize_memory_model"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : fit.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"weights", "reviews", "words", "current", "fitted"}));
    EXPECT_EQ(fit["reviews"], 600);
    EXPECT_EQ(fit["words"], 120);
    EXPECT_GT(fit["current"]["logLoss"].get<double>(), 0);
    EXPECT_GT(fit["fitted"]["logLoss"].get<double>(), 0);
    learning::Weights fitted{};
    for (std::size_t i = 0; i < fitted.size(); ++i) fitted[i] = fit["weights"][i].get<double>();
    EXPECT_FALSE(learning::weights_problem(fitted));
    // Progress was told as it went, ending with the whole.
    const auto events = h.desktop().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "memory-model-progress");
    const auto last = nlohmann::json::parse(events.back().payload);
    EXPECT_EQ(last["done"], last["total"]);

    const auto adopted = ok_json(h.call("set_memory_model", R"({"weights":)" + fit["weights"].dump() + "}"));
    EXPECT_EQ(adopted["source"], "fitted");
    EXPECT_EQ(adopted["reviews"], 600);
    EXPECT_FALSE(adopted["fittedAt"].is_null());
    // Every word's memory is its log replayed with the new weights.
    const std::string after = h.scalar("SELECT group_concat(due_day || ':' || stability, ',') FROM word_memory");
    EXPECT_NE(after, before);
    {
        // The braces end the hold on the connection before the commands further down run.
        auto connection = h.db().lock();
        ASSERT_TRUE(connection);
        auto histories = db::grade_histories(**connection);
        ASSERT_TRUE(histories);
        std::optional<learning::WordState> state;
        // Each step starts from the state the previous one left, and the first from none, as for a
        // word never graded. The result is compared with word 1, so the first history has to be
        // that word's.
        for (const auto& graded : histories->front()) state = learning::grade_step(state, graded.grade, graded.day, 0.9, fitted).after;
        auto stored = db::word_memory(**connection, 1);
        // The outer value tells whether the read worked, the inner one whether the word has a
        // memory at all.
        ASSERT_TRUE(stored && *stored);
        EXPECT_DOUBLE_EQ((*stored)->stability, state->stability);
        EXPECT_EQ((*stored)->due_day, state->due_day);
    }
    // Undo gives back the memory the new model had before the last grade.
    const std::string before_last =
        h.scalar("SELECT stability_before FROM grade_log WHERE word_id = 120 ORDER BY id DESC LIMIT 1");
    // With no arguments the undo takes the newest grade in the log, which is word 120's fifth
    // because each round ends with that word.
    ASSERT_EQ(h.call("undo_grade"), R"(ok {"id":120})");
    EXPECT_EQ(h.scalar("SELECT stability FROM word_memory WHERE word_id = 120"), before_last);

    // The way back: the defaults again, and the memory they give.
    EXPECT_EQ(ok_json(h.call("set_memory_model", R"({"weights":null})"))["source"], "default");
    // The defaults are in force when no weights are stored, so going back must leave the table
    // empty.
    EXPECT_EQ(h.scalar("SELECT count(*) FROM memory_weights"), "0");
}

TEST(FittedModel, AHigherRetentionCostsMoreReviewsAndKeepsMoreWordsTheLearnersOwnFiguresEachTime) {
    CommandHarness h;
    grade_words(h, 100, 3);
    // The retention asked for joins four fixed ones, and the answer is sorted: 0.87 lands between
    // 0.85 and 0.90, making five rows.
    const auto costs = ok_json(h.call("simulate_workload", R"({"retention":0.87})"));
    ASSERT_EQ(costs.size(), 5U);
    std::vector<double> retentions;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        retentions.push_back(costs[i]["retention"].get<double>());
        if (i == 0) continue;
        EXPECT_GT(costs[i]["reviewsPerDay"].get<double>(), costs[i - 1]["reviewsPerDay"].get<double>()) << i;
        EXPECT_GT(costs[i]["remembered"].get<double>(), costs[i - 1]["remembered"].get<double>()) << i;
    }
    EXPECT_EQ(retentions, (std::vector<double>{0.80, 0.85, 0.87, 0.90, 0.95}));
    EXPECT_LE(costs.back()["remembered"].get<double>(), 100);
    // Asking again must give the same text, so the simulation may not vary from run to run.
    EXPECT_EQ(h.call("simulate_workload", R"({"retention":0.87})"), "ok " + costs.dump());
    EXPECT_EQ(h.call("simulate_workload", R"({"retention":0.5})"), R"(error "Desired retention must be from 0.70 to 0.97")");
}

TEST(FittedModel, AFitCancelledAsItRunsSaysSoAndChangesNothing) {
    CommandHarness h;
    // 100 words with 4 grades each make exactly the 400 grades needed, so the fit starts and can
    // be cancelled.
    grade_words(h, 100, 4);
    h.desktop().on_event([&](const test::RecordingDesktop::Event& event) {
        if (event.name == "memory-model-progress") {
            // This runs while the optimize call is still unanswered, so a cancel that waited for
            // the fit to end would hang here.
            EXPECT_EQ(h.call("cancel_memory_model"), "ok null");
        }
    });
    EXPECT_EQ(h.call("optimize_memory_model"), R"(error "The fit was cancelled")");
    h.desktop().on_event({});
    EXPECT_EQ(ok_json(h.call("get_memory_model"))["source"], "default");
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

TEST(RelearningSteps, AreMinutesFromOneToADayAtMostTenAndAreKeptWithThePreferences) {
    test::CommandHarness h;
    struct Case {
        const char* steps;
        const char* answer;
    };
    // The order matters: `[]` is the last value accepted, and the refused ones after it must leave
    // it in place. The bounds are tried just outside, with 0, 1441 and eleven steps.
    for (const Case& c : {Case{"[1,10]", "ok null"}, Case{"[]", "ok null"},
                          Case{"[0]", R"(error "Relearning steps are from 1 to 1440 minutes, at most 10 of them")"},
                          Case{"[1441]", R"(error "Relearning steps are from 1 to 1440 minutes, at most 10 of them")"},
                          Case{"[1,2,3,4,5,6,7,8,9,10,11]", R"(error "Relearning steps are from 1 to 1440 minutes, at most 10 of them")"},
                          Case{"[1.5]", R"(error "invalid args `relearningSteps` for command `update_preferences`: invalid type: floating point `1.5`, expected a whole number of minutes")"}}) {
        EXPECT_EQ(h.call("update_preferences", std::string(R"({"relearningSteps":)") + c.steps + "}"), c.answer) << c.steps;
    }
    // The last one stored stands, as the last key of the preferences.
    const std::string preferences = h.call("get_preferences");
    // The expected ending is 21 characters long, closing brace included.
    EXPECT_EQ(preferences.substr(preferences.size() - 21), R"("relearningSteps":[]})");
}

TEST(RelearningSteps, AnAgainPutsTheWordOnItsFirstStepAndTakingItBackTakesItOff) {
    test::CommandHarness h;
    h.set_now(20'000, 10 * 3600);
    ASSERT_EQ(h.call("update_preferences", R"({"spaced":true,"relearningSteps":[1,10]})"), "ok null");
    h.sql("INSERT INTO topics (topic, is_active) VALUES ('Fit', 1); INSERT INTO words (word, meaning, topic) VALUES ('w', 'm', 'Fit')");
    ASSERT_EQ(h.call("grade_word", R"({"id":1,"grade":"again"})").rfind("ok ", 0), 0U);
    // Steps count from 0. The due minute is the day times 1440 plus the minute of the day: 10:00
    // is minute 600, and the first step adds 1, giving 601.
    EXPECT_EQ(h.scalar("SELECT step || ' ' || due_minute FROM relearning"), "0 " + std::to_string(20'000 * 1440 + 601));
    EXPECT_EQ(h.call("get_relearning_count"), "ok 1");
    ASSERT_EQ(h.call("grade_word", R"({"id":1,"grade":"good"})").rfind("ok ", 0), 0U);
    // A good grade moves the word on to the second step, the 10 minute one, instead of ending its
    // relearning.
    EXPECT_EQ(h.scalar("SELECT step FROM relearning"), "1");
    ASSERT_EQ(h.call("undo_grade"), R"(ok {"id":1})");
    EXPECT_EQ(h.scalar("SELECT step FROM relearning"), "0");  // as the Again left it
    ASSERT_EQ(h.call("undo_grade"), R"(ok {"id":1})");
    EXPECT_EQ(h.scalar("SELECT count(*) FROM relearning"), "0");
    EXPECT_GT(h.wake_ups(), 0);  // the reminders were told
}

}  // namespace
}  // namespace quillory
