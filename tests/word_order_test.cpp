// The word book's order and search in each language, through its commands on a real file:
// a topic's spoken language decides, else the language the program speaks.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

class WordOrder : public ::testing::Test {
protected:
    // The words of the topic's first page as one line: "a b c".
    std::string listed(const std::string& topic, const char* field, const char* direction, const Json& search) {
        const Json params = {{"topicId", std::stoll(topic)}, {"sortField", field}, {"sortDirection", direction},
                             {"search", search}};
        const std::string answer =
            h_.call("get_words_page", Json({{"params", params}, {"offset", 0}, {"limit", 100}}).dump());
        if (!answer.starts_with("ok ")) return answer;
        const Json got = Json::parse(answer.substr(3));
        std::string out;
        for (const Json& w : got["words"]) {
            if (!out.empty()) out += " ";
            out += w["word"].get<std::string>();
        }
        return out;
    }

    std::string topic_of(const std::vector<std::string>& words, const std::string& name) {
        for (const auto& word : words) {
            EXPECT_EQ(h_.call("add_word", Json({{"word", word}, {"meaning", "m"}, {"topic", name}}).dump()), "ok null");
        }
        return h_.scalar("SELECT id FROM topics WHERE topic = '" + name + "'");
    }

    CommandHarness h_;
};

TEST_F(WordOrder, EachLanguageSortsAndFindsItsWordsAsItsReadersDo) {
    struct Case {
        const char* language;
        std::vector<std::string> words;
        std::string sorted;
        // What a search finds, in the sorted order: {sought, found}.
        std::vector<std::pair<std::string, std::string>> searches;
    };
    const std::vector<Case> cases = {
        {"de",
         {"Apfel", "Ober", "Strasse", "Straße", "Ufer", "Zug", "apfel", "zebra", "Äpfel", "Öl", "über"},
         "apfel Apfel Äpfel Ober Öl Strasse Straße über Ufer zebra Zug",
         {{"strasse", "Strasse Straße"}, {"STRASSE", "Strasse Straße"}, {"straße", "Strasse Straße"},
          {"apfel", "apfel Apfel Äpfel"}, {"APFEL", "apfel Apfel Äpfel"}, {"äpfel", "apfel Apfel Äpfel"},
          {"ub", "über"}, {"zz", ""}}},
        // Swedish å, ä and ö are letters of their own, after z: no search takes one for another.
        {"sv",
         {"ö", "z", "å", "a", "ä", "o", "Åsa"},
         "a o z å Åsa ä ö",
         {{"a", "a Åsa"}, {"å", "å Åsa"}, {"ä", "ä"}, {"O", "o"}}},
        // Turkish pairs I with ı and İ with i.
        {"tr",
         {"iyi", "ılık", "İyi", "ILIK", "Istanbul", "çay", "cam"},
         "cam çay ılık ILIK Istanbul iyi İyi",
         {{"ılık", "ılık ILIK"}, {"ILIK", "ılık ILIK"}, {"iyi", "iyi İyi"}, {"İYİ", "iyi İyi"}, {"c", "cam"},
          {"is", ""}}},
        // Hiragana and katakana of one sound sort together and find each other; voicing marks
        // make other sounds.
        {"ja",
         {"漢字", "ヒラガナ", "かたかな", "ひらがな", "カタカナ", "がき", "かき"},
         "かき がき かたかな カタカナ ヒラガナ ひらがな 漢字",
         {{"かたかな", "かたかな カタカナ"}, {"ヒラガナ", "ヒラガナ ひらがな"}, {"かき", "かき"}, {"ガキ", "がき"}}},
        {"el",
         {"Ωμέγα", "βήτα", "Αθήνα", "άλφα", "αθηνα", "λόγος"},
         "αθηνα Αθήνα άλφα βήτα λόγος Ωμέγα",
         {{"αθηνα", "αθηνα Αθήνα"}, {"ΑΛΦΑ", "άλφα"}, {"λογοσ", "λόγος"}, {"ΩΜΕΓΑ", "Ωμέγα"}}},
        // The short vowels' marks are passed over; the letters keep their alphabet's order.
        {"ar",
         {"كِتَاب", "قلم", "باب", "كتاب"},
         "باب قلم كتاب كِتَاب",
         {{"كتاب", "كتاب كِتَاب"}, {"كِتَاب", "كتاب كِتَاب"}, {"ب", "باب كتاب كِتَاب"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const std::string topic = topic_of(c.words, c.language);
        EXPECT_EQ(h_.call("set_topic_language", Json({{"id", std::stoll(topic)}, {"language", c.language}}).dump()),
                  "ok null");
        EXPECT_EQ(listed(topic, "word", "asc", nullptr), c.sorted);
        for (const auto& [sought, found] : c.searches) {
            EXPECT_EQ(listed(topic, "word", "asc", sought), found) << sought;
        }
    }
}

TEST_F(WordOrder, ATopicWithoutALanguageFollowsTheProgramsAndPagesAndPositionsAgree) {
    const std::string topic = topic_of({"ılık", "iyi", "ILIK", "Zug", "apfel"}, "T");
    // The program speaks the system's language, English: I is the capital of i.
    EXPECT_EQ(listed(topic, "word", "asc", "ı"), "ılık");
    EXPECT_EQ(listed(topic, "word", "desc", nullptr), "Zug ılık iyi ILIK apfel");
    h_.set_system_languages({"tr_TR.UTF-8"});
    EXPECT_EQ(listed(topic, "word", "asc", "ı"), "ılık ILIK");
    // The user's own choice of language comes before the system's.
    EXPECT_EQ(h_.call("update_preferences", R"({"language":"de"})"), "ok null");
    EXPECT_EQ(listed(topic, "word", "asc", "ı"), "ılık");

    // A word's position is its place in those pages, in the same language's order.
    h_.call("set_topic_language", R"({"id":)" + topic + R"(,"language":"tr"})");
    EXPECT_EQ(listed(topic, "word", "asc", nullptr), "apfel ılık ILIK iyi Zug");
    const auto position = [&](const char* word) {
        const Json params = {{"topicId", std::stoll(topic)}, {"sortField", "word"}, {"sortDirection", "asc"}};
        const std::string id = h_.scalar(std::string("SELECT id FROM words WHERE word = '") + word + "'");
        return h_.call("get_word_position", Json({{"params", params}, {"id", std::stoll(id)}}).dump());
    };
    EXPECT_EQ(position("ILIK"), "ok 2");
    EXPECT_EQ(position("Zug"), "ok 4");
}

}  // namespace
}  // namespace quillory::test
