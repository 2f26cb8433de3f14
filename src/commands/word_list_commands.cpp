#include "commands/word_list_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/json_writer.hpp"
#include "core/text_bounds.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"
#include "db/word_lists.hpp"
#include "db/word_store.hpp"
#include "lists/word_list.hpp"

namespace quillory::commands {
namespace {

constexpr std::size_t preview_size = 20;
constexpr std::size_t batch_size = 4096;

// The book's rows that could not be read, as problems: {"wordId": n, "reason": text}.
void write_unreadable(JsonWriter& out, const std::vector<db::UnreadableWord>& unreadable) {
    for (std::size_t i = 0; i < unreadable.size(); ++i) {
        out.raw(i == 0 ? R"({"wordId":)" : R"(,{"wordId":)");
        out.integer(unreadable[i].id);
        out.raw(R"(,"reason":)");
        out.string(unreadable[i].reason);
        out.raw("}");
    }
}

Outcome import_words(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::string>("text"), arg<std::optional<std::string>>("topic"),
                        arg<bool>("dryRun"));
    if (!in) return std::move(in).take_error();
    const auto& [db, text, topic, dry_run] = *in;
    // Refused before a line is read: a list from a stranger may be of any size.
    if (text.size() > max_list_bytes || lists::count_lines(text) > max_list_lines) {
        return fail("The list is too large: at most 1,000,000 lines and 64 MB");
    }
    // The chosen topic, else the line's own, else the topic a word without one gets.
    const std::string chosen = topic ? to_nfc(trim_white_space(*topic)) : std::string();
    if (auto refused = too_long("topic", chosen)) return fail(*refused);

    // Read and checked before the store is touched: the parse, the problems and the duplicates
    // within the list itself cost no one else a wait for the store.
    std::vector<db::NewWord> rows;
    std::size_t duplicates = 0;
    const std::string& list_text = text;  // named again: Clang 14 cannot capture a binding
    const lists::ParsedList list = [&] {
        std::unordered_set<std::string> in_list;
        return lists::read_word_list(list_text, [&](lists::ListRow&& row) {
            // Stored composed, as every text of the book.
            db::NewWord word{to_nfc(row.word), to_nfc(row.meaning),
                             !chosen.empty() ? chosen : !row.topic.empty() ? to_nfc(row.topic) : std::string("general")};
            if (!in_list.insert(db::word_key(word.word, word.meaning, word.topic)).second) {
                ++duplicates;  // earlier in this same list
                return;
            }
            rows.push_back(std::move(word));
        });
    }();

    // All or nothing by one transaction, held from the first batch to the commit by this one
    // writer under the store's lock. The connection is shared: letting go of the lock between
    // batches would put the reminders' own transactions inside this one (or roll them back with
    // it). A staging table could let go between batches, but moving it into the words takes the
    // lock again for about as long as the writes, and a killed import would leave it behind; a
    // transaction that never commits leaves the file as it was by itself.
    auto connection = db->lock();  // a poisoned lock answers its text
    if (!connection) return std::move(connection).take_error();
    std::vector<db::UnreadableWord> unreadable;
    auto known = db::word_keys(**connection, &unreadable);
    if (!known) return std::move(known).take_error();
    // Topics a list's new words would bring into being: a third column that is no topic makes
    // one a line, which the preview warns of.
    auto topics = db::topic_names(**connection);
    if (!topics) return std::move(topics).take_error();
    std::size_t new_topics = 0;
    std::optional<db::WordsAdding> adding;
    if (!dry_run) {
        auto begun = db::WordsAdding::begin(**connection);
        if (!begun) return std::move(begun).take_error();
        adding.emplace(std::move(*begun));
    }
    std::vector<db::NewWord> batch;
    std::vector<db::NewWord> preview;
    std::size_t imported = 0;
    for (db::NewWord& word : rows) {
        if (known->contains(db::word_key(word.word, word.meaning, word.topic))) {
            ++duplicates;  // already in the book
            continue;
        }
        ++imported;
        if (topics->insert(word.topic).second) ++new_topics;
        if (preview.size() < preview_size) preview.push_back(word);
        if (!adding) continue;
        batch.push_back(std::move(word));
        if (batch.size() >= batch_size) {
            if (auto added = adding->add(batch); !added) return std::move(added).take_error();
            batch.clear();
        }
    }
    if (adding) {
        if (auto added = adding->add(batch); !added) return std::move(added).take_error();
        if (auto committed = adding->commit(); !committed) return std::move(committed).take_error();
    }

    JsonWriter out;
    out.raw(R"({"lines":)");
    out.integer(static_cast<std::int64_t>(list.records));
    out.raw(R"(,"imported":)");
    out.integer(static_cast<std::int64_t>(imported));
    out.raw(R"(,"duplicates":)");
    out.integer(static_cast<std::int64_t>(duplicates));
    out.raw(R"(,"problems":[)");
    write_unreadable(out, unreadable);
    for (std::size_t i = 0; i < list.problems.size(); ++i) {
        out.raw(i == 0 && unreadable.empty() ? R"({"line":)" : R"(,{"line":)");
        out.integer(static_cast<std::int64_t>(list.problems[i].line));
        out.raw(R"(,"reason":)");
        out.string(list.problems[i].reason);
        out.raw("}");
    }
    out.raw(R"(],"preview":[)");
    for (std::size_t i = 0; i < preview.size(); ++i) {
        if (i > 0) out.raw(",");
        write_json(out, preview[i]);
    }
    out.raw(R"(],"newTopics":)");
    out.integer(static_cast<std::int64_t>(new_topics));
    out.raw("}");
    return std::move(out).take();
}

Outcome export_words(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::optional<std::int64_t>>("topicId"));
    if (!in) return std::move(in).take_error();
    const auto& [db, topic_id] = *in;
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    // Each row goes into the answer, escaped, as it is read: a book of hundreds of megabytes is
    // never held as a list beside its answer. The byte-order mark tells spreadsheets the file is
    // UTF-8; the list reader skips it.
    JsonWriter out;
    out.raw("\"");
    out.string_part("\xEF\xBB\xBFword,meaning,topic\r\n");
    std::string row;
    std::vector<db::UnreadableWord> unreadable;
    auto listed = db::for_each_listed_word(**connection, topic_id, [&](const db::NewWord& word) {
        row.assign(lists::spreadsheet_field(word.word)).push_back(',');
        row.append(lists::spreadsheet_field(word.meaning)).push_back(',');
        row.append(lists::spreadsheet_field(word.topic)).append("\r\n");
        out.string_part(row);
    }, &unreadable);
    if (!listed) return std::move(listed).take_error();
    out.raw("\"");
    // The list alone, as ever; with rows left out (a damaged book, rarely), the list and what
    // was left out.
    if (unreadable.empty()) return std::move(out).take();
    JsonWriter wrapped;
    wrapped.raw(R"({"csv":)");
    wrapped.raw(std::move(out).take());
    wrapped.raw(R"(,"problems":[)");
    write_unreadable(wrapped, unreadable);
    wrapped.raw("]}");
    return std::move(wrapped).take();
}

Outcome rename_topic(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"), arg<std::string>("name"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id, typed_name] = *in;
    const std::string name = to_nfc(typed_name);
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    if (auto renamed = db::rename_topic(**connection, id, name); !renamed) return std::move(renamed).take_error();
    return std::string("null");
}

Outcome delete_topic(const Call& call) {
    auto in = call.read(state<DbState>("state"), arg<std::int64_t>("id"));
    if (!in) return std::move(in).take_error();
    const auto& [db, id] = *in;
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    auto deleted = db::delete_topic(**connection, id);
    if (!deleted) return std::move(deleted).take_error();
    return std::to_string(*deleted);
}

}  // namespace

void add_word_list_commands(Dispatcher& dispatcher) {
    dispatcher.add({"import_words", Mode::Task, import_words, max_import_args_bytes});
    dispatcher.add({"export_words", Mode::Immediate, export_words});
    dispatcher.add({"rename_topic", Mode::Immediate, rename_topic});
    dispatcher.add({"delete_topic", Mode::Immediate, delete_topic});
}

}  // namespace quillory::commands
