#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/word_store.hpp"

namespace quillory::db {

// Both statements of adding a word run under one hold of the lock, so the scheduler
// never sees a word without its topic row.
Result<void> add_word(Connection& connection, std::string_view word, std::string_view meaning, std::string_view topic);
Result<std::vector<Word>> get_words(Connection& connection, const GetWordsParams& params);
Result<void> update_word(Connection& connection, std::int64_t id, std::string_view word, std::string_view meaning);
Result<void> delete_word(Connection& connection, std::int64_t id);

Result<std::vector<Topic>> get_topics(Connection& connection);
// True when a topic of exactly that name was switched.
Result<bool> toggle_topic(Connection& connection, std::string_view topic);
Result<void> update_settings(Connection& connection, std::int64_t interval_minutes, bool is_active);

// The statement text "get_words" runs for a query: only whitelisted words reach it.
std::string words_query_text(const GetWordsParams& params);
// Leading and trailing characters of Unicode's White_Space property removed.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillory::db
