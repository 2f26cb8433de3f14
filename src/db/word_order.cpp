#include "db/word_order.hpp"

#include <map>
#include <memory>

#include "core/text_order.hpp"

namespace quillory::db {
namespace {

constexpr std::string_view collation_prefix = "word_order:";

// What the search function keeps on one connection: each language's order, the search form of
// the last text looked for, and one buffer reused from row to row. Owned by SQLite from
// registration on and freed with the connection.
struct Orders {
    std::map<std::string, std::unique_ptr<TextOrder>, std::less<>> by_language;
    std::string language;
    std::string sought;
    std::string sought_form;
    std::string buffer;

    TextOrder& of(std::string_view tag) {
        const auto found = by_language.find(tag);
        if (found != by_language.end()) return *found->second;
        return *by_language.emplace(std::string(tag), make_text_order(tag)).first->second;
    }
};

std::string_view text_argument(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text == nullptr ? std::string_view()
                           : std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// word_found(language, text, sought): 1 when the text contains what is sought as a search in
// that language finds it, else 0 (NULL for a NULL text).
void word_found(sqlite3_context* context, int count, sqlite3_value** values) {
    if (count != 3 || sqlite3_value_type(values[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto& orders = *static_cast<Orders*>(sqlite3_user_data(context));
    const std::string_view language = text_argument(values[0]);
    auto& order = orders.of(language);
    const std::string_view sought = text_argument(values[2]);
    // The same search runs for every row: its own form is made once.
    if (sought != orders.sought || language != orders.language) {
        orders.language.assign(language);
        orders.sought.assign(sought);
        order.search_form(sought, orders.sought_form);
    }
    order.search_form(text_argument(values[1]), orders.buffer);
    sqlite3_result_int(context, orders.buffer.find(orders.sought_form) != std::string::npos ? 1 : 0);
}

int compare(void* order, int a_size, const void* a, int b_size, const void* b) {
    return static_cast<TextOrder*>(order)->compare(
        std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(a_size)),
        std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(b_size)));
}

// A statement names a language's collation: it is made then, once per connection.
void collation_needed(void* /*unused*/, sqlite3* db, int /*encoding*/, const char* name) {
    const std::string_view wanted = name;
    if (wanted.substr(0, collation_prefix.size()) != collation_prefix) return;
    auto order = make_text_order(wanted.substr(collation_prefix.size()));
    // SQLite owns the order from here on, and frees it even when registering fails.
    sqlite3_create_collation_v2(db, name, SQLITE_UTF8, order.release(), compare,
                                [](void* owned) { std::unique_ptr<TextOrder>(static_cast<TextOrder*>(owned)).reset(); });
}

bool is_plain_tag(std::string_view language) {
    if (language.empty() || language.size() > 64) return false;
    for (const char c : language) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    return true;
}

}  // namespace

std::string word_order_collation(std::string_view language) {
    return std::string("\"").append(collation_prefix).append(is_plain_tag(language) ? language : "und").append("\"");
}

Result<void> add_word_order_functions(Connection& connection) {
    if (sqlite3_collation_needed(connection.handle(), nullptr, collation_needed) != SQLITE_OK) {
        return connection.last_error();
    }
    auto orders = std::make_unique<Orders>();
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    // SQLite owns the Orders from here on, and frees it even when registering fails.
    const int added = sqlite3_create_function_v2(
        connection.handle(), "word_found", 3, flags, orders.release(), word_found, nullptr, nullptr,
        [](void* owned) { std::unique_ptr<Orders>(static_cast<Orders*>(owned)).reset(); });
    if (added != SQLITE_OK) return connection.last_error();
    return {};
}

}  // namespace quillory::db
