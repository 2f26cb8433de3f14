#include "commands/word_store_commands.hpp"

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/languages.hpp"
#include "core/text_bounds.hpp"
#include "core/unicode_text.hpp"
#include "core/wake_channel.hpp"
#include "db/learning.hpp"
#include "db/operations.hpp"
#include "db/word_store.hpp"

namespace quillory::commands {
namespace {

const std::string null_answer = "null";

constexpr std::int64_t min_interval_minutes = 1;
constexpr std::int64_t max_interval_minutes = 1440;
constexpr const char* interval_bound_text = "Between 1 and 1440 minutes (24 hours)";

Outcome answer_null(Result<void> done) {
    if (!done) return std::move(done).take_error();
    return null_answer;
}

template <class T>
Outcome answer_rows(Result<std::vector<T>> rows) {
    if (!rows) return std::move(rows).take_error();
    return json_text(*rows);
}

// The refusal of the first text over the bound, in the order given, refused before the store
// is touched.
std::optional<std::string> first_too_long(std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
    for (const auto& [what, text] : texts) {
        if (auto refused = too_long(what, text)) return refused;
    }
    return std::nullopt;
}

Outcome add_word(const Call& call) {
    auto in = call.read(state<DbState>("dbState"), arg<std::string>("word"), arg<std::string>("meaning"),
                        arg<std::string>("topic"));
    if (!in) return std::move(in).take_error();
    const auto& db = std::get<0>(*in);
    // Stored composed, as every text of the book: "café" typed and "café" imported are one word.
    const std::string word = to_nfc(std::get<1>(*in));
    const std::string meaning = to_nfc(std::get<2>(*in));
    const std::string topic = to_nfc(std::get<3>(*in));
    if (auto refused = first_too_long({{"word", word}, {"meaning", meaning}, {"topic", topic}})) return fail(*refused);
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    return answer_null(db::add_word(**connection, word, meaning, topic));
}

// "[Word,…]" written straight from the statement's rows as `list` hands them over.
template <class List>
Result<void> write_words(JsonWriter& out, List list) {
    out.raw("[");
    bool first = true;
    auto listed = list([&](const Word& word) {
        out.raw(first ? "" : ",");
        first = false;
        write_json(out, word);
    });
    out.raw("]");
    return listed;
}

Outcome get_words(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<GetWordsParams>("params"));
    if (!in) return std::move(in).take_error();
    const auto& [db, params] = *in;
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    // Rows go straight from the statement into the answer text, in a buffer sized like the
    // last answer: growing one by doubling copies it again and again.
    static std::atomic<std::size_t> last_answer_bytes{0};
    JsonWriter out;
    out.reserve(last_answer_bytes.load(std::memory_order_relaxed) * 9 / 8 + 64);
    // Named again for the lambda: Clang 14 cannot capture structured bindings.
    auto listed = write_words(out, [&, &query = params](const auto& on_row) {
        return db::for_each_word(**connection, query, on_row);
    });
    if (!listed) return std::move(listed).take_error();
    auto answer = std::move(out).take();
    last_answer_bytes.store(answer.size(), std::memory_order_relaxed);
    return answer;
}

// Pages of the word book's query for a table that shows a part of a long list at a time:
// {"total": n, "offset": n, "words": [...]}, the count and the rows read under one hold of the
// lock so they agree.
constexpr std::int64_t most_words_in_page = 1000;

// The system's interface language, when the program runs with its languages managed.
std::optional<std::string> system_language(const Call& call) {
    auto languages = call.fetch(state<SystemLanguages>("languages"));
    if (!languages || !(*languages)->preferred) return std::nullopt;
    return first_supported_language((*languages)->preferred());
}

// The language a topic's words are ordered and found in: the topic's spoken language when it
// has one, else the language the program speaks. A book opened read-only from before these
// tables lists its words all the same, in the system's language.
std::string word_book_language(db::Connection& connection, std::int64_t topic_id,
                               const std::optional<std::string>& system) {
    if (auto spoken = db::topic_language(connection, topic_id); spoken && *spoken) return std::move(**spoken);
    auto chosen = db::read_language(connection);
    return effective_language(chosen ? *chosen : std::nullopt, system);
}

Outcome get_words_page(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<GetWordsParams>("params"), arg<std::int64_t>("offset"),
                        arg<std::int64_t>("limit"));
    if (!in) return std::move(in).take_error();
    const auto& [db, params, offset, limit] = *in;
    if (offset < 0) return fail("The offset cannot be negative");
    if (limit < 1 || limit > most_words_in_page) return fail("The limit must be from 1 to 1000");
    const auto system = system_language(call);
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    const auto language = word_book_language(**connection, params.topic_id, system);
    auto total = db::count_words(**connection, params, language);
    if (!total) return std::move(total).take_error();
    JsonWriter out;
    out.raw(R"({"total":)");
    out.integer(*total);
    out.raw(R"(,"offset":)");
    out.integer(offset);
    out.raw(R"(,"words":)");
    auto listed = write_words(out, [&, &query = params, from = offset, most = limit](const auto& on_row) {
        return db::for_each_word_in_page(**connection, query, language, from, most, on_row);
    });
    if (!listed) return std::move(listed).take_error();
    out.raw("}");
    return std::move(out).take();
}

// Where a word stands in the word book's query, so a page can scroll to it: its index, or null.
Outcome get_word_position(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<GetWordsParams>("params"), arg<std::int64_t>("id"));
    if (!in) return std::move(in).take_error();
    const auto& [db, params, id] = *in;
    const auto system = system_language(call);
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    const auto language = word_book_language(**connection, params.topic_id, system);
    auto position = db::word_position(**connection, params, language, id);
    if (!position) return std::move(position).take_error();
    return *position ? std::to_string(**position) : null_answer;
}

Outcome update_word(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"), arg<std::string>("word"),
                        arg<std::string>("meaning"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id, typed_word, typed_meaning] = *in;
    const std::string word = to_nfc(typed_word);
    const std::string meaning = to_nfc(typed_meaning);
    if (auto refused = first_too_long({{"word", word}, {"meaning", meaning}})) return fail(*refused);
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    return answer_null(db::update_word(**connection, id, word, meaning));
}

Outcome delete_word(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id] = *in;
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    return answer_null(db::delete_word(**connection, id));
}

Outcome get_topics(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    return answer_rows(db::get_topics(**connection));
}

Outcome toggle_topic(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::string>("topic"));
    if (!in) return std::move(in).take_error();
    const auto& [db, topic] = *in;
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto switched = db::toggle_topic(**connection, topic);
    if (!switched) return std::move(switched).take_error();
    return std::string(*switched ? "true" : "false");
}

Outcome get_settings(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto settings = db::read_settings(**connection);
    if (!settings) return std::move(settings).take_error();
    return json_text(*settings);
}

Outcome update_settings(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<SchedulerHandle>("scheduler"),
                        arg<std::int64_t>("intervalMinutes"), arg<bool>("isActive"));
    if (!in) return std::move(in).take_error();
    const auto& [db, scheduler, interval, active] = *in;
    // The settings page's own bound, in its own words: a day at most between reminders.
    if (interval < min_interval_minutes || interval > max_interval_minutes) return fail(interval_bound_text);
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    auto stored = db::update_settings(**connection, interval, active);
    if (stored) {
        // Posted while the lock is still held, so the woken scheduler reads the new row.
        // Nobody receiving it is no failure of ours.
        static_cast<void>(scheduler->sender.send());
    }
    return answer_null(std::move(stored));
}

// Asked by the main page, which says so while another program holds the book.
Outcome is_word_book_held(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    return std::string(db::held_by_another(**connection) ? "true" : "false");
}

}  // namespace

void add_word_store_commands(Dispatcher& dispatcher) {
    dispatcher.add({"add_word", Mode::Immediate, add_word});
    dispatcher.add({"get_words", Mode::Immediate, get_words});
    dispatcher.add({"get_words_page", Mode::Immediate, get_words_page});
    dispatcher.add({"get_word_position", Mode::Immediate, get_word_position});
    dispatcher.add({"update_word", Mode::Immediate, update_word});
    dispatcher.add({"delete_word", Mode::Immediate, delete_word});
    dispatcher.add({"get_topics", Mode::Immediate, get_topics});
    dispatcher.add({"toggle_topic", Mode::Immediate, toggle_topic});
    dispatcher.add({"get_settings", Mode::Immediate, get_settings});
    dispatcher.add({"update_settings", Mode::Immediate, update_settings});
    dispatcher.add({"is_word_book_held", Mode::Immediate, is_word_book_held});
}

}  // namespace quillory::commands
