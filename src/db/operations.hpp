#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/word_store.hpp"

namespace quillory::db {

// Both statements of adding a word run under one hold of the lock and in one transaction, so
// the scheduler never sees a word without its topic row, and a failed add leaves no new topic.
Result<void> add_word(Connection& connection, std::string_view word, std::string_view meaning, std::string_view topic);
// Hands every word of the query to on_row in query order. The Word is reused between
// rows, so a long list costs no allocation per row.
Result<void> for_each_word(Connection& connection, const GetWordsParams& params,
                           const std::function<void(const Word&)>& on_row);
// The word book's query, which differs from "get_words" in its order and search: the words
// come in the order of `language` (a BCP 47 tag, sortable by due day too) and a search finds
// them as that language's readers look words up (no case, the accents they pass over, kana of
// either kind). Its words from position `offset` (0 first), at most `limit` of them, and the
// number the whole query has, for a page that shows a long list a part at a time.
Result<void> for_each_word_in_page(Connection& connection, const GetWordsParams& params, std::string_view language,
                                   std::int64_t offset, std::int64_t limit,
                                   const std::function<void(const Word&)>& on_row);
Result<std::int64_t> count_words(Connection& connection, const GetWordsParams& params, std::string_view language);
// Where a word stands in the word book's query (0 first); nothing when the query does not list it.
Result<std::optional<std::int64_t>> word_position(Connection& connection, const GetWordsParams& params,
                                                  std::string_view language, std::int64_t word_id);
Result<void> update_word(Connection& connection, std::int64_t id, std::string_view word, std::string_view meaning);
Result<void> delete_word(Connection& connection, std::int64_t id);

Result<std::vector<Topic>> get_topics(Connection& connection);
// The spoken language set for the topic of this id, if it has one.
Result<std::optional<std::string>> topic_language(Connection& connection, std::int64_t topic_id);
// True when a topic of exactly that name was switched.
Result<bool> toggle_topic(Connection& connection, std::string_view topic);
Result<void> update_settings(Connection& connection, std::int64_t interval_minutes, bool is_active);

// The orders a list of words can take: by its texts ("get_words"), or also by due day (the
// word book's pages, sortField "due").
enum class WordOrders { Text, WithDue };

// The statement text "get_words" runs for a query: only whitelisted words reach it.
std::string words_query_text(const GetWordsParams& params, WordOrders orders = WordOrders::Text);

}  // namespace quillory::db
