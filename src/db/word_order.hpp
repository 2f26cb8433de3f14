#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::db {

// The word book's orders by language on this connection, so that sorting, paging and searching
// stay in the store: a collation for each language, made on its first use, and
//   word_found(language, text, sought): 1 when a search in that language finds `sought` in
//   the text (TextOrder::search_form), else 0.
// The language is a BCP 47 tag; each one's order is made once per connection. Used under the
// connection's lock, as every statement is.
Result<void> add_word_order_functions(Connection& connection);

// The quoted name a statement orders by in `language`: ORDER BY word COLLATE <name>. Only the
// letters, digits and hyphens of a tag ever reach it; anything else names Unicode's default order.
std::string word_order_collation(std::string_view language);

}  // namespace quillory::db
