#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::db {

struct NewWord {
    std::string word;
    std::string meaning;
    std::string topic;
};

// A word as an import's preview lists it: {"word", "meaning", "topic"}.
void write_json(JsonWriter& out, const NewWord& word);

// A row of the book that cannot be read as text (not valid UTF-8, a value of another type).
struct UnreadableWord {
    std::int64_t id = 0;
    std::string reason;
};

// A word's identity for duplicates: word, meaning and topic together, byte for byte once each
// is in NFC.
std::string word_key(std::string_view word, std::string_view meaning, std::string_view topic);

// Every word's key: one read, so checking a long list costs no query per line. Given
// `unreadable`, a row that cannot be read is left out and named there instead of failing all.
Result<std::unordered_set<std::string>> word_keys(Connection& connection,
                                                   std::vector<UnreadableWord>* unreadable = nullptr);

// Every topic's name, for telling which topics a list would create.
Result<std::unordered_set<std::string>> topic_names(Connection& connection);

// Adds every word in one transaction, topics created switched off as adding one word does:
// all are added, or on a failure none and the failure's text.
Result<void> add_words(Connection& connection, const std::vector<NewWord>& words);

// Adds words a batch at a time in one transaction, so that a long list is never held whole:
// all are added once commit() succeeds; dropped before, none are.
class WordsAdding {
public:
    static Result<WordsAdding> begin(Connection& connection);
    Result<void> add(const std::vector<NewWord>& words);
    Result<void> commit() { return transaction_.commit(); }

private:
    WordsAdding(Connection& connection, Transaction transaction)
        : connection_(&connection), transaction_(std::move(transaction)) {}
    Connection* connection_;
    Transaction transaction_;
};

// Words of one topic (or of all), ordered by topic then id; `unreadable` as for word_keys.
Result<void> for_each_listed_word(Connection& connection, std::optional<std::int64_t> topic_id,
                                  const std::function<void(const NewWord&)>& on_row,
                                  std::vector<UnreadableWord>* unreadable = nullptr);

// The topic's name, or nothing for an unknown id.
Result<std::optional<std::string>> topic_name(Connection& connection, std::int64_t id);

// Renames the topic and moves its words with it, in one transaction; the id and the switch
// stay. Refuses a blank name and one another topic has.
Result<void> rename_topic(Connection& connection, std::int64_t id, std::string_view name);

// Removes the topic and its words in one transaction: how many words went (0 for an
// unknown id).
Result<std::int64_t> delete_topic(Connection& connection, std::int64_t id);

}  // namespace quillory::db
