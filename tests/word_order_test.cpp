// The word book's order and search in each language, through its commands on a real file:
// a topic's spoken language decides, else the language the program speaks.
#include <algorithm>
#include <sstream>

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

// Words a language tells apart by case or kana alone sort side by side, in an order each
// platform's collation picks ({ılık ILIK}); a search's words are listed in sorted order, which
// the sort already checks, so they are compared as a set.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The listed words written as `expected` groups them: a group whose words came side by side,
// in any order, is written as expected writes it.
std::string grouped(const std::string& listed, const std::string& expected) {
    const auto words = split(listed);
    std::vector<std::string> out;
    std::size_t at = 0;
    const auto tokens = split(expected);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        std::vector<std::string> group = {tokens[t]};
        if (tokens[t].front() == '{') {
            while (group.back().back() != '}' && t + 1 < tokens.size()) group.push_back(tokens[++t]);
        }
        const std::string as_written = joined(group);
        group.front().erase(0, group.front().front() == '{' ? 1 : 0);
        if (group.back().back() == '}') group.back().pop_back();
        const auto end = std::min(words.size(), at + group.size());
        std::vector<std::string> got(words.begin() + static_cast<std::ptrdiff_t>(at),
                                     words.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
        auto sorted_got = got;
        std::sort(sorted_got.begin(), sorted_got.end());
        std::sort(group.begin(), group.end());
        out.push_back(sorted_got == group ? as_written : "[" + joined(got) + "]");
    }
    while (at < words.size()) out.push_back(words[at++]);
    return joined(out);
}

std::string as_set(const std::string& listed) {
    auto words = split(listed);
    std::sort(words.begin(), words.end());
    return joined(words);
}

TEST_F(WordOrder, EachLanguageSortsAndFindsItsWordsAsItsReadersDo) {
    struct Case {
        const char* language;
        std::vector<std::string> words;
        std::string sorted;
        // What a search finds: {sought, found}.
        std::vector<std::pair<std::string, std::string>> searches;
    };
    const std::vector<Case> cases = {
        {"de",
         {"Apfel", "Ober", "Strasse", "Straße", "Ufer", "Zug", "apfel", "zebra", "Äpfel", "Öl", "über"},
         "{apfel Apfel} Äpfel Ober Öl Strasse Straße über Ufer zebra Zug",
         {{"strasse", "Strasse Straße"}, {"STRASSE", "Strasse Straße"}, {"straße", "Strasse Straße"},
          {"apfel", "Apfel apfel Äpfel"}, {"APFEL", "Apfel apfel Äpfel"}, {"äpfel", "Apfel apfel Äpfel"},
          {"ub", "über"}, {"zz", ""}}},
        // Swedish å, ä and ö are letters of their own, after z: no search takes one for another.
        {"sv",
         {"ö", "z", "å", "a", "ä", "o", "Åsa"},
         "a o z å Åsa ä ö",
         {{"a", "a Åsa"}, {"å", "Åsa å"}, {"ä", "ä"}, {"O", "o"}}},
        // Turkish pairs I with ı and İ with i, and ç is a letter after c.
        {"tr",
         {"iyi", "ılık", "İyi", "ILIK", "Istanbul", "çay", "cam"},
         "cam çay {ılık ILIK} Istanbul {iyi İyi}",
         {{"ılık", "ILIK ılık"}, {"ILIK", "ILIK ılık"}, {"iyi", "iyi İyi"}, {"İYİ", "iyi İyi"}, {"c", "cam"},
          {"is", ""}}},
        // Hiragana and katakana of one sound sort together and find each other; voicing marks
        // make other sounds.
        {"ja",
         {"漢字", "ヒラガナ", "かたかな", "ひらがな", "カタカナ", "がき", "かき"},
         "かき がき {かたかな カタカナ} {ひらがな ヒラガナ} 漢字",
         {{"かたかな", "かたかな カタカナ"}, {"ヒラガナ", "ひらがな ヒラガナ"}, {"かき", "かき"}, {"ガキ", "がき"}}},
        {"el",
         {"Ωμέγα", "βήτα", "Αθήνα", "άλφα", "αθηνα", "λόγος"},
         "{αθηνα Αθήνα} άλφα βήτα λόγος Ωμέγα",
         {{"αθηνα", "Αθήνα αθηνα"}, {"ΑΛΦΑ", "άλφα"}, {"λογοσ", "λόγος"}, {"ΩΜΕΓΑ", "Ωμέγα"}}},
        // The short vowels' marks are passed over; the letters keep their alphabet's order.
        {"ar",
         {"كِتَاب", "قلم", "باب", "كتاب"},
         "باب قلم {كتاب كِتَاب}",
         {{"كتاب", "كتاب كِتَاب"}, {"كِتَاب", "كتاب كِتَاب"}, {"ب", "باب كتاب كِتَاب"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const std::string topic = topic_of(c.words, c.language);
        EXPECT_EQ(h_.call("set_topic_language", Json({{"id", std::stoll(topic)}, {"language", c.language}}).dump()),
                  "ok null");
        EXPECT_EQ(grouped(listed(topic, "word", "asc", nullptr), c.sorted), c.sorted);
        for (const auto& [sought, found] : c.searches) {
            EXPECT_EQ(as_set(listed(topic, "word", "asc", sought)), as_set(found)) << sought;
        }
    }
}

TEST_F(WordOrder, ATopicWithoutALanguageFollowsTheProgramsAndPagesAndPositionsAgree) {
    const std::string topic = topic_of({"ılık", "iyi", "ILIK", "Zug", "apfel"}, "T");
    // The program speaks the system's language, English: I is the capital of i.
    EXPECT_EQ(listed(topic, "word", "asc", "ı"), "ılık");
    EXPECT_EQ(as_set(listed(topic, "word", "asc", "I")), as_set("ILIK iyi"));
    h_.set_system_languages({"tr_TR.UTF-8"});
    EXPECT_EQ(as_set(listed(topic, "word", "asc", "ı")), as_set("ılık ILIK"));
    // The user's own choice of language comes before the system's.
    EXPECT_EQ(h_.call("update_preferences", R"({"language":"de"})"), "ok null");
    EXPECT_EQ(listed(topic, "word", "asc", "ı"), "ılık");

    // A word's position is its place in those pages, in the same language's order.
    h_.call("set_topic_language", R"({"id":)" + topic + R"(,"language":"tr"})");
    EXPECT_EQ(grouped(listed(topic, "word", "asc", nullptr), "apfel {ılık ILIK} iyi Zug"), "apfel {ılık ILIK} iyi Zug");
    EXPECT_EQ(listed(topic, "word", "desc", nullptr).substr(0, 8), "Zug iyi ");
    const auto position = [&](const char* word) {
        const Json params = {{"topicId", std::stoll(topic)}, {"sortField", "word"}, {"sortDirection", "asc"}};
        const std::string id = h_.scalar(std::string("SELECT id FROM words WHERE word = '") + word + "'");
        return h_.call("get_word_position", Json({{"params", params}, {"id", std::stoll(id)}}).dump());
    };
    EXPECT_EQ(position("iyi"), "ok 3");
    EXPECT_EQ(position("Zug"), "ok 4");
}

}  // namespace
}  // namespace quillory::test
