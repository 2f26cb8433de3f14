// The language the program speaks: the system's names for languages resolved to the ones we
// have catalogues for, and the user's choice through the commands on a real file.
#include <map>

#include <gtest/gtest.h>

#include "core/languages.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// Each row goes through supported_language_of on its own. The expected values fix the matching
// rules: case and the choice of "-" or "_" don't matter, and an encoding after "." or a modifier
// after "@" is ignored. A region is dropped too, except where it decides which catalogue fits, as
// for Portuguese and Chinese.
TEST(SystemLanguage, EachNameTheSystemMayGiveResolvesToALanguageWeSpeakOrToNone) {
    struct Case {
        const char* name;
        std::optional<std::string> language;
    };
    // Portuguese and Chinese are the rows to watch. Bare "pt" gives "pt-BR", yet "pt-PT" gives
    // none rather than the Brazilian catalogue. For Chinese a script outranks a region:
    // "zh-Hans-HK" is Simplified despite HK, and "zh-Hant-CN" is refused despite CN.
    const Case cases[] = {
        {"de", "de"},
        {"de-DE", "de"},
        {"de_AT.UTF-8", "de"},
        {"DE_de", "de"},
        {"fr_CA.ISO-8859-1@euro", "fr"},
        {"es-MX", "es"},
        {"es-419", "es"},
        {"en_GB.UTF-8", "en"},
        {"pt_BR.UTF-8", "pt-BR"},
        {"pt-PT", std::nullopt},
        {"pt", "pt-BR"},
        {"uk_UA.UTF-8", "uk"},
        {"ar-EG", "ar"},
        {"ja_JP.eucJP", "ja"},
        {"ko-KR", "ko"},
        {"tr_TR", "tr"},
        {"vi-VN", "vi"},
        // Chinese: only Simplified characters have a catalogue.
        {"zh", "zh-Hans"},
        {"zh-CN", "zh-Hans"},
        {"zh_CN.GB18030", "zh-Hans"},
        {"zh-SG", "zh-Hans"},
        {"zh-Hans", "zh-Hans"},
        {"zh-Hans-HK", "zh-Hans"},
        {"zh-TW", std::nullopt},
        {"zh_HK.UTF-8", std::nullopt},
        {"zh-Hant", std::nullopt},
        {"zh-Hant-CN", std::nullopt},
        // No catalogue, or no language at all.
        {"sv_SE.UTF-8", std::nullopt},
        {"nl", std::nullopt},
        {"", std::nullopt},
        {"-DE", std::nullopt},
        {"d3", std::nullopt},
        // The plain locales are English.
        {"C", "en"},
        {"C.UTF-8", "en"},
        {"POSIX", "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(supported_language_of(c.name), c.language) << c.name;
    }
    // Windows' list, most preferred first: the first one we have, English among them.
    EXPECT_EQ(first_supported_language({"sv-SE", "nb-NO", "de-DE", "fr-FR"}), "de");
    // English is a match like the others here, not a last resort: "zh-TW" is passed over, then
    // "en-US" wins although Japanese follows.
    EXPECT_EQ(first_supported_language({"zh-TW", "en-US", "ja-JP"}), "en");
    // No match stays nullopt instead of turning into "en", so callers can tell an unsupported
    // system from an English one. The fallback to English belongs to effective_language.
    EXPECT_EQ(first_supported_language({"sv-SE"}), std::nullopt);
    EXPECT_EQ(first_supported_language({}), std::nullopt);
    // Every catalogue's own tag must resolve to itself, those with a region or script included. A
    // language added to the list but not understood by the resolver fails here.
    for (const std::string_view tag : supported_languages) {
        EXPECT_EQ(supported_language_of(tag), std::string(tag));
    }
}

// posix_language_names takes the variable lookup as a function, so each case supplies its own
// small environment and the process's real one is neither read nor changed.
TEST(SystemLanguage, APosixSessionNamesItsListFirstThenTheLocaleOfMessagesUnlessThatIsPlain) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        std::optional<std::string> language;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG, and LANGUAGE goes before all three unless the
    // locale is plain. In "sv:nb::ko:de" the first two have no catalogue and the empty entry is
    // skipped, so "ko" is taken before "de" is reached.
    const Case cases[] = {
        {"nothing set", {}, std::nullopt},
        {"LANG alone", {{"LANG", "ru_RU.UTF-8"}}, "ru"},
        {"LC_MESSAGES over LANG", {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "pl_PL.UTF-8"}}, "pl"},
        {"LC_ALL over both", {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "pl_PL.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, "it"},
        {"an empty LC_ALL is unset", {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}}, "ru"},
        {"LANGUAGE alone", {{"LANGUAGE", "de"}}, "de"},
        {"LANGUAGE over the locale", {{"LANGUAGE", "ja"}, {"LANG", "fr_FR.UTF-8"}}, "ja"},
        {"the first of the list we have", {{"LANGUAGE", "sv:nb::ko:de"}, {"LANG", "fr_FR.UTF-8"}}, "ko"},
        {"the locale after a list we have none of", {{"LANGUAGE", "sv:nb"}, {"LANG", "fr_FR.UTF-8"}}, "fr"},
        {"a plain locale is English, list or not", {{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}, "en"},
        {"POSIX too", {{"LANGUAGE", "de"}, {"LC_ALL", "POSIX"}}, "en"},
        {"a Traditional Chinese session", {{"LANG", "zh_TW.UTF-8"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Answers as getenv does, with null for a variable that isn't set; an empty one comes back
        // as "", which the LC_ALL case relies on. The pointers lead into c.env, which outlives the
        // call.
        const auto names = posix_language_names([&c](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(first_supported_language(names), c.language) << c.name;
    }
    // The first argument is the user's choice, the second the system's language: the choice wins,
    // then the system's, and English stands in when both are missing.
    EXPECT_EQ(effective_language(std::nullopt, std::nullopt), "en");
    EXPECT_EQ(effective_language(std::nullopt, "ko"), "ko");
    EXPECT_EQ(effective_language("ar", "ko"), "ar");
}

TEST(LanguageCommands, TheChoiceIsAPreferenceOfItsOwnNullForTheSystemsAndToldToTheDesktop) {
    CommandHarness h;
    // Swedish has no catalogue, so the system's language comes from the second name, Ukrainian.
    h.set_system_languages({"sv_SE.UTF-8", "uk_UA.UTF-8"});
    // An unfinished JSON object: each expectation appends the language, the relearning steps and
    // the closing brace. Answers are compared as text, so the order of the keys counts.
    const std::string others = R"({"theme":"system","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.9,)"
                               R"("quiz":false,"speakReminders":false,)";
    EXPECT_EQ(h.call("get_preferences"), "ok " + others + R"("language":null,"relearningSteps":[10]})");
    EXPECT_EQ(h.call("get_language"), R"(ok {"language":null,"systemLanguage":"uk","effective":"uk"})");

    ASSERT_EQ(h.call("update_preferences", R"({"language":"pt-BR"})"), "ok null");
    EXPECT_EQ(h.call("get_preferences"), "ok " + others + R"("language":"pt-BR","relearningSteps":[10]})");
    EXPECT_EQ(h.call("get_language"), R"(ok {"language":"pt-BR","systemLanguage":"uk","effective":"pt-BR"})");
    // The event carries the whole set of preferences, not just the key that changed.
    EXPECT_EQ(h.desktop().events().back(),
              (RecordingDesktop::Event{"preferences-changed", others + R"("language":"pt-BR","relearningSteps":[10]})"}));
    // Another key leaves the language as it is, and the desktop is told only of a new one.
    ASSERT_EQ(h.call("update_preferences", R"({"theme":"dark"})"), "ok null");
    ASSERT_EQ(h.call("update_preferences", R"({"language":"pt-BR"})"), "ok null");
    EXPECT_EQ(h.call("get_language"), R"(ok {"language":"pt-BR","systemLanguage":"uk","effective":"pt-BR"})");
    ASSERT_EQ(h.call("update_preferences", R"({"language":null})"), "ok null");
    // Four updates were accepted, but just two changed the language: to "pt-BR", then back to the
    // system's, which arrives as nullopt.
    EXPECT_EQ(h.desktop().languages(), (std::vector<std::optional<std::string>>{"pt-BR", std::nullopt}));

    // A system language we have no catalogue for: English, and the system's stays null.
    h.set_system_languages({"sv_SE.UTF-8"});
    EXPECT_EQ(h.call("get_language"), R"(ok {"language":null,"systemLanguage":null,"effective":"en"})");

    struct Refusal {
        const char* args;
        const char* answer;
    };
    // "pt" and "de-DE" resolve when the system gives them but are refused as a choice, and an
    // empty string is no substitute for null. A value of the wrong type gets a different message,
    // one that names the argument.
    const Refusal refusals[] = {
        {R"({"language":"xx"})", R"(error "Unknown language \"xx\"")"},
        // Tags are matched as written: the system's names are for the system.
        {R"({"language":"de-DE"})", R"(error "Unknown language \"de-DE\"")"},
        {R"({"language":"pt"})", R"(error "Unknown language \"pt\"")"},
        {R"({"language":"zh-Hant"})", R"(error "Unknown language \"zh-Hant\"")"},
        {R"({"language":""})", R"(error "Unknown language \"\"")"},
        {R"({"language":7})",
         R"(error "invalid args `language` for command `update_preferences`: invalid type: integer `7`, expected a string")"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(h.call("update_preferences", r.args), r.answer) << r.args;
    }
    // A long tag is quoted in part only.
    const std::string refused = h.call("update_preferences", R"({"language":")" + std::string(5000, 'q') + R"("})");
    EXPECT_LT(refused.size(), 400U) << refused;
    // Position 10 is where "system" begins in the text, 6 characters long; the theme was set to
    // dark further up. The null language shows that none of the refused values was stored.
    EXPECT_EQ(h.call("get_preferences"), "ok " + std::string(others).replace(10, 6, "dark") + R"("language":null,"relearningSteps":[10]})");

    // Every supported tag is taken; a row deleted by another tool reads as the system's.
    for (const std::string_view tag : supported_languages) {
        // The loop leaves the last tag stored, so the null read after the row is deleted can't be
        // a leftover of an earlier reset.
        EXPECT_EQ(h.call("update_preferences", R"({"language":")" + std::string(tag) + R"("})"), "ok null") << tag;
    }
    h.sql("DELETE FROM interface_preferences");
    EXPECT_EQ(h.call("get_language"), R"(ok {"language":null,"systemLanguage":null,"effective":"en"})");
}

}  // namespace
}  // namespace quillory::test
