// Spoken words: language tags, the voice chosen for one, each topic's language and the
// commands that speak, against a desktop whose voices the test gives.
#include <gtest/gtest.h>

#include "speech/voices.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

TEST(LanguageTags, WellFormedTagsAreTakenInTheirUsualCaseAndOthersRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"fr", "fr"},
        {"FR-fr", "fr-FR"},
        {"zh-hant-tw", "zh-Hant-TW"},
        {"es-419", "es-419"},
        {"sr-Latn", "sr-Latn"},
        {"de-CH-1996", "de-CH-1996"},
        {"ast", "ast"},
        {"", nullptr},
        {"f", nullptr},
        {"french", "french"},  // five to eight letters are a registered language's room
        {"fr_FR", nullptr},
        {"fr-", nullptr},
        {"-fr", nullptr},
        {"fr--FR", nullptr},
        {"fr-FR-x", nullptr},
        {"x-klingon", nullptr},
        {"en-US; DROP TABLE", nullptr},
        {"fré", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto tag = speech::language_tag(text);
        if (expected == nullptr) {
            EXPECT_FALSE(tag) << *tag;
        } else {
            ASSERT_TRUE(tag);
            EXPECT_EQ(*tag, expected);
        }
    }
}

TEST(VoiceMatch, TheTagItselfElseTheSameLanguageFirstByNameElseNone) {
    const std::vector<Voice> voices{{"fr-FR", "Marie"}, {"fr-CA", "Zoé"}, {"fr-BE", "Amélie"}, {"en-GB", "Alan"},
                                    {"en-US", "Ava"},   {"pt-BR", "Bia"}, {"sv-FI", "Anja"},   {"sv-SE", "Sara"},
                                    {"zh-TW", "Mei"},   {"zh-CN", "Xiao"}, {"eo", "Zamenhof"}, {"eo-XX", "Esper"}};
    const std::pair<const char*, const char*> cases[] = {
        {"fr-CA", "Zoé"},      // exact
        {"fr-ca", "Zoé"},      // case does not matter
        {"fr", "Marie"},       // French of France before the others
        {"fr-CH", "Marie"},    // same primary language
        {"en", "Ava"},         // where each language is most likely spoken, not "en-EN"
        {"en-AU", "Ava"},
        {"sv", "Sara"},
        {"zh", "Xiao"},
        {"zh-Hant", "Mei"},    // the script says where
        {"pt", "Bia"},
        {"eo-YY", "Esper"},    // a language with no likely region: the first by name
        {"de", nullptr},       // none
        {"frr", nullptr},      // North Frisian is not French
    };
    for (const auto& [tag, name] : cases) {
        SCOPED_TRACE(tag);
        const Voice* voice = speech::match_voice(voices, tag);
        if (name == nullptr) {
            EXPECT_EQ(voice, nullptr) << voice->name;
        } else {
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(voice->name, name);
        }
    }
    EXPECT_EQ(speech::match_voice({}, "fr"), nullptr);
}

TEST(TopicLanguages, AreKeptThroughARenameForgottenWithTheTopicAndRefusedWhenNotTags) {
    CommandHarness h;
    ASSERT_EQ(h.call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})"), "ok null");
    ASSERT_EQ(h.call("add_word", R"({"word":"Hund","meaning":"dog","topic":"German"})"), "ok null");
    const std::string french = h.scalar("SELECT id FROM topics WHERE topic = 'French'");
    const std::string german = h.scalar("SELECT id FROM topics WHERE topic = 'German'");
    EXPECT_EQ(h.call("get_topic_languages"), "ok []");

    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + german + R"(,"language":"de-de"})"), "ok null");
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(,"language":"fr"})"), "ok null");
    EXPECT_EQ(h.call("get_topic_languages"), "ok [{\"topicId\":" + french + ",\"language\":\"fr\"},{\"topicId\":" +
                                                 german + ",\"language\":\"de-DE\"}]");

    // Refusals change nothing.
    EXPECT_EQ(h.call("set_topic_language", R"({"id":999,"language":"fr"})"), "error \"There is no topic with id 999\"");
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(,"language":"fr_FR"})"),
              "error \"\\\"fr_FR\\\" is not a language tag\"");
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(})"),
              "error \"command set_topic_language missing required key language\"");

    ASSERT_EQ(h.call("rename_topic", R"({"id":)" + french + R"(,"name":"Français"})"), "ok null");
    EXPECT_EQ(h.scalar("SELECT language FROM topic_languages WHERE topic_id = " + french), "fr");
    ASSERT_EQ(h.call("delete_topic", R"({"id":)" + german + "}"), "ok 1");
    EXPECT_EQ(h.call("get_topic_languages"), "ok [{\"topicId\":" + french + ",\"language\":\"fr\"}]");
    EXPECT_EQ(h.call("set_topic_language", R"({"id":)" + french + R"(,"language":null})"), "ok null");
    EXPECT_EQ(h.call("get_topic_languages"), "ok []");
}

TEST(SpeakCommands, SpeakInTheMatchingVoiceAndSayWhyWhenTheyCannot) {
    CommandHarness h;
    // No speech service.
    EXPECT_EQ(h.call("get_voices"), "ok []");
    EXPECT_EQ(h.call("speak", R"({"text":"chat","language":"fr"})"), "error \"Speech is not available on this system\"");
    EXPECT_EQ(h.call("speak", R"({"text":"chat","language":null})"), "error \"Speech is not available on this system\"");

    h.desktop().give_voices({{"fr-FR", "Marie"}, {"en-GB", "Alan"}, {"de-DE", "Anna"}, {"de-AT", "Anna"}});
    EXPECT_EQ(h.call("get_voices"),
              R"(ok [{"language":"de-AT","name":"Anna"},{"language":"de-DE","name":"Anna"},)"
              R"({"language":"en-GB","name":"Alan"},{"language":"fr-FR","name":"Marie"}])");
    EXPECT_EQ(h.call("speak", R"({"text":"chat","language":"fr-CA"})"), "ok null");
    EXPECT_EQ(h.call("speak", R"({"text":"hello","language":null})"), "ok null");
    EXPECT_EQ(h.call("speak", R"({"text":"hola","language":"es"})"), "error \"No voice speaks es\"");
    EXPECT_EQ(h.call("speak", R"({"text":"hola","language":"español"})"), "error \"\\\"español\\\" is not a language tag\"");
    EXPECT_EQ(h.call("stop_speaking"), "ok null");
    EXPECT_EQ(h.desktop().spoken(), (std::vector<RecordingDesktop::Spoken>{{"chat", "Marie"}, {"hello", ""}}));
}

TEST(SpeakCommands, ReadingRemindersAloudIsAPreferenceOffByDefaultKeptWhenOmitted) {
    CommandHarness h;
    EXPECT_EQ(h.call("get_preferences"),
              R"(ok {"theme":"system","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.9,"quiz":false,)"
              R"("speakReminders":false})");
    ASSERT_EQ(h.call("update_preferences", R"({"speakReminders":true})"), "ok null");
    ASSERT_EQ(h.call("update_preferences", R"({"theme":"dark"})"), "ok null");
    EXPECT_EQ(h.call("get_preferences"),
              R"(ok {"theme":"dark","quietStart":null,"quietEnd":null,"spaced":false,"retention":0.9,"quiz":false,)"
              R"("speakReminders":true})");
    EXPECT_TRUE(h.call("update_preferences", R"({"speakReminders":"yes"})").starts_with("error \"invalid args `speakReminders`"));
}

}  // namespace
}  // namespace quillory::test
