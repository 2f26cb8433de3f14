#include "db/word_store.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "db/deck_imports.hpp"
#include "db/learning.hpp"
#include "db/reviews.hpp"
#include "db/speech.hpp"

namespace quillory {

// The keys are fixed ASCII names: written as they stand, only the values need the writer.
void write_json(JsonWriter& out, const Word& word) {
    out.raw(R"({"id":)");
    out.integer(word.id);
    out.raw(R"(,"word":)");
    out.string(word.word);
    out.raw(R"(,"meaning":)");
    out.string(word.meaning);
    out.raw(R"(,"topic":)");
    out.string(word.topic);
    out.raw(R"(,"times_shown":)");
    out.integer(word.times_shown);
    out.raw(R"(,"last_shown":)");
    if (word.last_shown) {
        out.string(*word.last_shown);
    } else {
        out.raw("null");
    }
    out.raw(R"(,"created_at":)");
    out.string(word.created_at);
    out.raw("}");
}

void write_json(JsonWriter& out, const Topic& topic) {
    out.raw(R"({"id":)");
    out.integer(topic.id);
    out.raw(R"(,"topic":)");
    out.string(topic.topic);
    out.raw(R"(,"is_active":)");
    out.boolean(topic.is_active);
    out.raw("}");
}

void write_json(JsonWriter& out, const Settings& settings) {
    out.raw(R"({"id":)");
    out.integer(settings.id);
    out.raw(R"(,"interval_minutes":)");
    out.integer(settings.interval_minutes);
    out.raw(R"(,"is_active":)");
    out.boolean(settings.is_active);
    out.raw("}");
}

Result<GetWordsParams> JsonReader<GetWordsParams>::read(const ArgValue& arg) {
    if (!arg.json.is_object()) {
        return unexpected(arg.json, "struct GetWordsParams");
    }
    if (!arg.duplicate_keys.empty()) {
        return fail("duplicate field `" + arg.duplicate_keys.front() + "`");
    }
    GetWordsParams params;
    auto field = [&](const char* key) -> Result<const Json*> {
        const auto found = arg.json.find(key);
        if (found == arg.json.end()) {
            return fail(std::string("missing field `") + key + "`");
        }
        return &*found;
    };
    auto with_field = [](const char* key, Error error) { return fail(std::string("field `") + key + "`: " + error.text); };

    auto topic_id = field("topicId");
    if (!topic_id) {
        return std::move(topic_id).take_error();
    }
    auto id = JsonReader<std::int64_t>::read({**topic_id, {}});
    if (!id) {
        return with_field("topicId", std::move(id).take_error());
    }
    params.topic_id = *id;

    for (const auto& [key, target] : {std::pair{"sortField", &params.sort_field},
                                      std::pair{"sortDirection", &params.sort_direction}}) {
        auto value = field(key);
        if (!value) {
            return std::move(value).take_error();
        }
        auto text = JsonReader<std::string>::read({**value, {}});
        if (!text) {
            return with_field(key, std::move(text).take_error());
        }
        *target = std::move(*text);
    }

    // Absent and null both mean "no search text".
    const auto search = arg.json.find("search");
    if (search != arg.json.end() && !search->is_null()) {
        auto text = JsonReader<std::string>::read({*search, {}});
        if (!text) {
            return with_field("search", std::move(text).take_error());
        }
        params.search = std::move(*text);
    }
    return params;
}

namespace db {
namespace {

constexpr const char* schema = R"(CREATE TABLE IF NOT EXISTS words (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word TEXT NOT NULL,
    meaning TEXT NOT NULL,
    topic TEXT DEFAULT 'general',
    times_shown INTEGER DEFAULT 0,
    last_shown DATETIME,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS topics (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    topic TEXT UNIQUE,
    is_active BOOLEAN DEFAULT 0
);
CREATE TABLE IF NOT EXISTS settings (
    id INTEGER PRIMARY KEY,
    interval_minutes INTEGER DEFAULT 60,
    is_active BOOLEAN DEFAULT 0
);
INSERT OR IGNORE INTO settings (id, interval_minutes, is_active) VALUES (1, 60, 0);)";

constexpr const char* select_settings = "SELECT id, interval_minutes, is_active FROM settings WHERE id = 1";

}  // namespace

Result<std::shared_ptr<DbState>> open_word_store(const std::filesystem::path& data_folder) {
    std::error_code error;
    std::filesystem::create_directories(data_folder, error);
    if (error) {
        return fail("cannot create the data folder " + path_to_utf8(data_folder) + ": " + error.message());
    }
    auto connection = Connection::open(path_to_utf8(data_folder / file_name), open_flags);
    if (!connection) {
        return std::move(connection).take_error();
    }
    sqlite3_extended_result_codes(connection->handle(), 1);
    sqlite3_busy_timeout(connection->handle(), busy_timeout_ms);
    if (auto done = connection->execute_batch(schema); !done) {
        return std::move(done).take_error();
    }
    if (auto done = create_learning_tables(*connection); !done) {
        return std::move(done).take_error();
    }
    if (auto done = create_review_tables(*connection); !done) {
        return std::move(done).take_error();
    }
    if (auto done = create_speech_tables(*connection); !done) {
        return std::move(done).take_error();
    }
    // After every table an import writes to, so that an unfinished one can be taken back.
    if (auto done = create_deck_import_tables(*connection); !done) {
        return std::move(done).take_error();
    }
    return std::make_shared<DbState>(std::move(*connection));
}

Result<void> read_word_into(const Statement& row, Word& into) {
    auto id = row.integer(0);
    if (!id) return std::move(id).take_error();
    into.id = *id;
    if (auto r = row.read_text(1, into.word); !r) return r;
    if (auto r = row.read_text(2, into.meaning); !r) return r;
    if (auto r = row.read_text(3, into.topic); !r) return r;
    auto shown = row.integer(4);
    if (!shown) return std::move(shown).take_error();
    into.times_shown = *shown;
    if (auto r = row.read_optional_text(5, into.last_shown); !r) return r;
    return row.read_text(6, into.created_at);
}

Result<Word> read_word(const Statement& row) {
    Word word;
    if (auto read = read_word_into(row, word); !read) {
        return std::move(read).take_error();
    }
    return word;
}

Result<Topic> read_topic(const Statement& row) {
    auto id = row.integer(0);
    if (!id) return std::move(id).take_error();
    auto name = row.text(1);
    if (!name) return std::move(name).take_error();
    auto active = row.boolean(2);
    if (!active) return std::move(active).take_error();
    return Topic{*id, std::move(*name), *active};
}

Result<Settings> read_settings_row(const Statement& row) {
    auto id = row.integer(0);
    if (!id) return std::move(id).take_error();
    auto interval = row.integer(1);
    if (!interval) return std::move(interval).take_error();
    auto active = row.boolean(2);
    if (!active) return std::move(active).take_error();
    return Settings{*id, *interval, *active};
}

Result<Settings> read_settings(Connection& connection) {
    auto statement = connection.cached(select_settings);
    if (!statement) return std::move(statement).take_error();
    auto step = (*statement)->step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) {
        return fail("Query returned no rows");
    }
    return read_settings_row(**statement);
}

}  // namespace db
}  // namespace quillory
