/*
 * Runs the statements behind word lists, topics and settings, taking them from the connection's
 * cache and binding values by number. Word lists come in two kinds: for_each_word searches with
 * LIKE, while count_words, for_each_word_in_page and word_position build on the same rows and
 * bindings, so a total, a page and a position agree for equal parameters. Listed rows reach the
 * caller through each_word. The word book's statements call word_found, which is not built into
 * SQLite, so the connection must have it before they are prepared.
 */
#include "db/operations.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "core/utf8.hpp"
#include "db/word_order.hpp"

namespace quillory::db {
namespace {

// Whatever is not "desc" means ascending: "DeSc" is true, while "descending" and an empty text are
// false.
bool is_desc(std::string_view direction) {
    // Full Unicode lower-casing can only produce "desc" from the ASCII letters d, e, s
    // and c in either case: no other character lower-cases to one of them.
    constexpr std::string_view desc = "desc";
    // Equal lengths also keep direction[i] in range in the loop below.
    if (direction.size() != desc.size()) {
        return false;
    }
    for (std::size_t i = 0; i < desc.size(); ++i) {
        const char c = direction[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != desc[i]) {
            return false;
        }
    }
    return true;
}

// "word ASC" and the like: only these words ever reach a statement's text. The paged list may
// also sort by due day, words never graded after every due one (first when descending).
std::string order_text(const GetWordsParams& params, WordOrders orders = WordOrders::Text) {
    const bool desc = is_desc(params.sort_direction);
    // Only the paged list may sort by due day. With the plain text orders "due" falls through and
    // sorts by word, as does a field name not known here.
    if (orders == WordOrders::WithDue && params.sort_field == "due") {
        return std::string("(SELECT due_day FROM word_memory WHERE word_id = words.id) ")
            .append(desc ? "DESC NULLS FIRST" : "ASC NULLS LAST");
    }
    const std::string_view column = params.sort_field == "meaning" ? "meaning" : "word";
    return std::string(column).append(" ").append(desc ? "DESC" : "ASC");
}

}  // namespace

// The text varies only with the order; the topic id (?1) and the search (?2) are bound later by
// bind_query. An empty search leaves the pattern '%%', which matches every word.
std::string words_query_text(const GetWordsParams& params, WordOrders orders) {
    std::string sql =
        "SELECT id, word, meaning, topic, times_shown, last_shown, created_at\n"
        "FROM words\n"
        "WHERE topic = (SELECT topic FROM topics WHERE id = ?1)\n"
        "AND word LIKE '%' || ?2 || '%'\n"
        "ORDER BY ";
    sql.append(order_text(params, orders));
    return sql;
}

Result<void> add_word(Connection& connection, std::string_view word, std::string_view meaning,
                      std::string_view topic) {
    // One transaction: a word that cannot be stored (a full disk) leaves no new topic behind.
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::move(transaction).take_error();
    // The topic goes in first because the lists find a word's topic through its row in topics. A
    // topic that exists is left as it is, active or not; a new one starts inactive.
    auto insert_topic = connection.cached("INSERT OR IGNORE INTO topics (topic, is_active) VALUES (?1, 0)");
    if (!insert_topic) return std::move(insert_topic).take_error();
    if (auto bound = (*insert_topic)->bind(1, topic); !bound) return bound;
    if (auto done = run_to_end(**insert_topic); !done) return done;

    auto insert_word = connection.cached("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
    if (!insert_word) return std::move(insert_word).take_error();
    if (auto bound = (*insert_word)->bind(1, word); !bound) return bound;
    if (auto bound = (*insert_word)->bind(2, meaning); !bound) return bound;
    if (auto bound = (*insert_word)->bind(3, topic); !bound) return bound;
    if (auto done = run_to_end(**insert_word); !done) return done;
    return transaction->commit();
}

namespace {

// Binds the topic and the search as every words statement numbers them (?1, ?2).
Result<void> bind_query(Statement& statement, const GetWordsParams& params) {
    if (auto bound = statement.bind(1, params.topic_id); !bound) return bound;
    // A search left out and one of white space alone both come down to an empty view; the word
    // book's rows take ?2 = '' as no search.
    const std::string_view search = params.search ? trim_white_space(*params.search) : std::string_view();
    return statement.bind(2, search);
}

// The Word is reused from row to row, so a long list costs no allocation per row.
Result<void> each_word(Statement& query, const std::function<void(const Word&)>& on_row) {
    // on_row gets a reference to this one object, which the next row overwrites, so a callback
    // that keeps a word must copy it. When a row fails to read, the walk stops, with the earlier
    // rows already handed on.
    Word word;
    return each_row(query, [&](const Statement& row) -> Result<void> {
        if (auto read = read_word_into(row, word); !read) return read;
        on_row(word);
        return {};
    });
}

}  // namespace

Result<void> for_each_word(Connection& connection, const GetWordsParams& params,
                           const std::function<void(const Word&)>& on_row) {
    auto query = connection.cached(words_query_text(params));
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_query(**query, params); !bound) return bound;
    return each_word(**query, on_row);
}

namespace {

// The word book's own query: its topic's words found and ordered as the topic's language (?5)
// finds and orders them; ties, and words of one text, by id so pages never overlap.
constexpr std::string_view word_book_rows =
    "FROM words\n"
    "WHERE topic = (SELECT topic FROM topics WHERE id = ?1)\n"
    "AND (?2 = '' OR word_found(?5, word, ?2))\n";

// A collation's name cannot be bound as a parameter, so it is written into the text, and only as
// word_order_collation gives it. Sorting by "meaning" with "desc" gives "meaning COLLATE", that
// name, then "DESC, id".
std::string word_book_order(const GetWordsParams& params, std::string_view language) {
    // Many words can share a due day or have none, so without the id their order within a day
    // would be open and could differ between pages.
    if (params.sort_field == "due") return order_text(params, WordOrders::WithDue) + ", id";
    const std::string_view column = params.sort_field == "meaning" ? "meaning" : "word";
    return std::string(column)
        .append(" COLLATE ")
        .append(word_order_collation(language))
        .append(is_desc(params.sort_direction) ? " DESC" : " ASC")
        .append(", id");
}

// The language sits at ?5 to leave ?3 and ?4 to each statement: limit and offset for a page, the
// word's id for a position.
Result<void> bind_word_book(Statement& statement, const GetWordsParams& params, std::string_view language) {
    if (auto bound = bind_query(statement, params); !bound) return bound;
    return statement.bind(5, language);
}

}  // namespace

// Counts the rows the pages are cut from, so the total holds for the same topic, search and
// language. The sort order plays no part.
Result<std::int64_t> count_words(Connection& connection, const GetWordsParams& params, std::string_view language) {
    auto query = connection.cached("SELECT count(*) " + std::string(word_book_rows));
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_word_book(**query, params, language); !bound) return std::move(bound).take_error();
    auto count = first_integer(**query);
    if (!count) return std::move(count).take_error();
    return count->value_or(0);
}

// The offset counts from zero, as word_position does: offset 40 with limit 20 lists positions 40
// to 59, or fewer at the end of the list.
Result<void> for_each_word_in_page(Connection& connection, const GetWordsParams& params, std::string_view language,
                                   std::int64_t offset, std::int64_t limit,
                                   const std::function<void(const Word&)>& on_row) {
    auto query = connection.cached("SELECT id, word, meaning, topic, times_shown, last_shown, created_at\n" +
                                   std::string(word_book_rows) + "ORDER BY " + word_book_order(params, language) +
                                   "\nLIMIT ?3 OFFSET ?4");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_word_book(**query, params, language); !bound) return bound;
    if (auto bound = (*query)->bind(3, limit); !bound) return bound;
    if (auto bound = (*query)->bind(4, offset); !bound) return bound;
    return each_word(**query, on_row);
}

// row_number counts from 1, so one is taken off to give an offset: the tenth word is at 9, and
// with pages of 20 position 47 falls on the page at offset 40. The id is compared outside the
// inner query, after numbering; inside, the word would be the only row and get 0. A word outside
// the topic or the search gives no row.
Result<std::optional<std::int64_t>> word_position(Connection& connection, const GetWordsParams& params,
                                                  std::string_view language, std::int64_t word_id) {
    // Numbered in the order the pages list them.
    auto query = connection.cached("SELECT n FROM (\n    SELECT id, row_number() OVER (ORDER BY " +
                                   word_book_order(params, language) + ") - 1 AS n\n" + std::string(word_book_rows) +
                                   ") WHERE id = ?3");
    if (!query) return std::move(query).take_error();
    if (auto bound = bind_word_book(**query, params, language); !bound) return std::move(bound).take_error();
    if (auto bound = (*query)->bind(3, word_id); !bound) return std::move(bound).take_error();
    return first_integer(**query);
}

// Changes the two texts and leaves the topic and the shown counts alone. An id no word has matches
// no row, which is not an error.
Result<void> update_word(Connection& connection, std::int64_t id, std::string_view word, std::string_view meaning) {
    auto update = connection.cached("UPDATE words SET word = ?1, meaning = ?2 WHERE id = ?3");
    if (!update) return std::move(update).take_error();
    if (auto bound = (*update)->bind(1, word); !bound) return bound;
    if (auto bound = (*update)->bind(2, meaning); !bound) return bound;
    if (auto bound = (*update)->bind(3, id); !bound) return bound;
    return run_to_end(**update);
}

// The statement removes the word alone, so its topic stays even when this was the last word in it.
// An unknown id succeeds without a change.
Result<void> delete_word(Connection& connection, std::int64_t id) {
    auto remove = connection.cached("DELETE FROM words WHERE id = ?1");
    if (!remove) return std::move(remove).take_error();
    if (auto bound = (*remove)->bind(1, id); !bound) return bound;
    return run_to_end(**remove);
}

Result<std::vector<Topic>> get_topics(Connection& connection) {
    auto query = connection.cached("SELECT id, topic, is_active FROM topics ORDER BY topic");
    if (!query) return std::move(query).take_error();
    std::vector<Topic> topics;
    for (;;) {
        auto step = (*query)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) {
            return topics;
        }
        // Read before the next step, since a statement's columns belong to its current row.
        auto topic = read_topic(**query);
        if (!topic) return std::move(topic).take_error();
        topics.push_back(std::move(*topic));
    }
}

// An empty result means no language is stored for the topic, and an id no topic has looks the
// same. A failed read comes back as an error instead.
Result<std::optional<std::string>> topic_language(Connection& connection, std::int64_t topic_id) {
    auto query = connection.cached("SELECT language FROM topic_languages WHERE topic_id = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, topic_id); !bound) return std::move(bound).take_error();
    auto step = (*query)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<std::string>();
    auto language = (*query)->text(0);
    if (!language) return std::move(language).take_error();
    return std::optional<std::string>(std::move(*language));
}

// The flag is flipped inside the statement, so no earlier read of it can be out of date.
Result<bool> toggle_topic(Connection& connection, std::string_view topic) {
    auto toggle = connection.cached("UPDATE topics SET is_active = NOT is_active WHERE topic = ?1");
    if (!toggle) return std::move(toggle).take_error();
    if (auto bound = (*toggle)->bind(1, topic); !bound) return std::move(bound).take_error();
    if (auto done = run_to_end(**toggle); !done) return std::move(done).take_error();
    // The count belongs to the statement that ran last on this connection, so it has to be read
    // before another one changes rows. False means no topic has that name.
    return connection.changes() > 0;
}

// The settings are the single row with id 1. The interval is stored as given, without a range
// check here, and nothing is inserted if the row is absent.
Result<void> update_settings(Connection& connection, std::int64_t interval_minutes, bool is_active) {
    auto update = connection.cached("UPDATE settings SET interval_minutes = ?1, is_active = ?2 WHERE id = 1");
    if (!update) return std::move(update).take_error();
    if (auto bound = (*update)->bind(1, interval_minutes); !bound) return bound;
    // SQLite has no boolean type of its own, so the flag is stored as the integer 1 or 0.
    if (auto bound = (*update)->bind(2, std::int64_t{is_active ? 1 : 0}); !bound) return bound;
    return run_to_end(**update);
}

}  // namespace quillory::db
