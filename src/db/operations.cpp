#include "db/operations.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace quillory::db {
namespace {

// Every code point with Unicode's White_Space property.
bool is_white_space(std::uint32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

// The code point at the start of valid UTF-8 text, and how many bytes it takes.
std::pair<std::uint32_t, std::size_t> first_code_point(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > text.size()) {
        return {0xFFFD, text.size()};
    }
    std::uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6u) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    }
    return {code, length};
}

// Where the code point that ends at `end` begins.
std::size_t last_code_point_start(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) {
        --start;
    }
    return start;
}

bool is_desc(std::string_view direction) {
    // Full Unicode lower-casing can only produce "desc" from the ASCII letters d, e, s
    // and c in either case: no other character lower-cases to one of them.
    constexpr std::string_view desc = "desc";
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

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto [code, length] = first_code_point(text);
        if (!is_white_space(code)) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const std::size_t start = last_code_point_start(text, text.size());
        if (!is_white_space(first_code_point(text.substr(start)).first)) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string words_query_text(const GetWordsParams& params) {
    const std::string_view column = params.sort_field == "meaning" ? "meaning" : "word";
    const std::string_view direction = is_desc(params.sort_direction) ? "DESC" : "ASC";
    std::string sql =
        "SELECT id, word, meaning, topic, times_shown, last_shown, created_at\n"
        "FROM words\n"
        "WHERE topic = (SELECT topic FROM topics WHERE id = ?1)\n"
        "AND word LIKE '%' || ?2 || '%'\n"
        "ORDER BY ";
    sql.append(column).append(" ").append(direction);
    return sql;
}

Result<void> add_word(Connection& connection, std::string_view word, std::string_view meaning,
                      std::string_view topic) {
    auto insert_topic = connection.cached("INSERT OR IGNORE INTO topics (topic, is_active) VALUES (?1, 0)");
    if (!insert_topic) return std::move(insert_topic).take_error();
    if (auto bound = (*insert_topic)->bind(1, topic); !bound) return bound;
    if (auto done = run_to_end(**insert_topic); !done) return done;

    auto insert_word = connection.cached("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)");
    if (!insert_word) return std::move(insert_word).take_error();
    if (auto bound = (*insert_word)->bind(1, word); !bound) return bound;
    if (auto bound = (*insert_word)->bind(2, meaning); !bound) return bound;
    if (auto bound = (*insert_word)->bind(3, topic); !bound) return bound;
    return run_to_end(**insert_word);
}

Result<void> for_each_word(Connection& connection, const GetWordsParams& params,
                           const std::function<void(const Word&)>& on_row) {
    auto query = connection.cached(words_query_text(params));
    if (!query) return std::move(query).take_error();
    if (auto bound = (*query)->bind(1, params.topic_id); !bound) return bound;
    const std::string_view search = params.search ? trim_white_space(*params.search) : std::string_view();
    if (auto bound = (*query)->bind(2, search); !bound) return bound;

    Word word;
    for (;;) {
        auto step = (*query)->step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) {
            return {};
        }
        if (auto read = read_word_into(**query, word); !read) return read;
        on_row(word);
    }
}

Result<void> update_word(Connection& connection, std::int64_t id, std::string_view word, std::string_view meaning) {
    auto update = connection.cached("UPDATE words SET word = ?1, meaning = ?2 WHERE id = ?3");
    if (!update) return std::move(update).take_error();
    if (auto bound = (*update)->bind(1, word); !bound) return bound;
    if (auto bound = (*update)->bind(2, meaning); !bound) return bound;
    if (auto bound = (*update)->bind(3, id); !bound) return bound;
    return run_to_end(**update);
}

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
        auto topic = read_topic(**query);
        if (!topic) return std::move(topic).take_error();
        topics.push_back(std::move(*topic));
    }
}

Result<bool> toggle_topic(Connection& connection, std::string_view topic) {
    auto toggle = connection.cached("UPDATE topics SET is_active = NOT is_active WHERE topic = ?1");
    if (!toggle) return std::move(toggle).take_error();
    if (auto bound = (*toggle)->bind(1, topic); !bound) return std::move(bound).take_error();
    if (auto done = run_to_end(**toggle); !done) return std::move(done).take_error();
    return connection.changes() > 0;
}

Result<void> update_settings(Connection& connection, std::int64_t interval_minutes, bool is_active) {
    auto update = connection.cached("UPDATE settings SET interval_minutes = ?1, is_active = ?2 WHERE id = 1");
    if (!update) return std::move(update).take_error();
    if (auto bound = (*update)->bind(1, interval_minutes); !bound) return bound;
    if (auto bound = (*update)->bind(2, std::int64_t{is_active ? 1 : 0}); !bound) return bound;
    return run_to_end(**update);
}

}  // namespace quillory::db
