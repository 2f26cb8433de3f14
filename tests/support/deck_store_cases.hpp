#pragma once

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/deck_imports.hpp"
#include "support/deck_fixtures.hpp"

namespace quillory::test {

namespace fx = test::decks;

// `notes` notes in one deck "Big", each with `grades` reviews a day apart.
inline fx::Collection graded_notes(std::int64_t notes, int grades) {
    constexpr std::int64_t first_day = 20000;
    fx::Collection c;
    c.decks = {{1, "Big"}};
    c.types = {{2, "Basic", {"Front", "Back"}}};
    for (std::int64_t i = 0; i < notes; ++i) {
        c.notes.push_back({10 + i, 2, {"word " + std::to_string(i), "meaning " + std::to_string(i)}, {{100000 + i, 0, 1}}});
        for (int g = 0; g < grades; ++g) c.reviews.push_back({fx::moment_ms(first_day + g, i % 80000), 100000 + i, 3, g == 0 ? 0 : 1});
    }
    return c;
}

// The import of every deck with the default fields.
inline std::string deck_args(const std::filesystem::path& package) {
    return to_json_text(Json{{"path", path_to_utf8(package)}, {"dryRun", false}, {"decks", nullptr}, {"fields", nullptr}});
}

// Rows an import put into the book and noted under its id before it ended, as earlier versions
// wrote a deck batch by batch (one transaction each): what a crash or a take-back that found
// no room left behind. Answers SQLite's message for the first statement that fails, else "".
inline std::string leave_unfinished_rows(db::Connection& connection, db::DeckImportId import,
                                         const std::vector<db::ImportedWord>& words) {
    const auto run = [&](const std::string& sql, const auto&... values) -> std::string {
        auto statement = connection.prepare(sql);
        if (!statement) return statement.error();
        if (auto bound = db::bind_all(*statement, values...); !bound) return bound.error();
        if (auto done = db::run_to_end(*statement); !done) return done.error();
        return {};
    };
    auto transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    for (const db::ImportedWord& imported : words) {
        const db::NewWord& word = imported.word;
        if (auto e = run("INSERT OR IGNORE INTO topics (topic, is_active) VALUES (?1, 0)", word.topic); !e.empty()) return e;
        if (connection.changes() == 1) {
            if (auto e = run("INSERT INTO deck_import_added_topics (topic, import_id) VALUES (?1, ?2)", word.topic, import);
                !e.empty()) {
                return e;
            }
        }
        if (auto e = run("INSERT INTO words (word, meaning, topic) VALUES (?1, ?2, ?3)", word.word, word.meaning, word.topic);
            !e.empty()) {
            return e;
        }
        const std::int64_t id = sqlite3_last_insert_rowid(connection.handle());
        if (auto e = run("INSERT INTO deck_import_added_words (word_id, import_id) VALUES (?1, ?2)", id, import); !e.empty()) {
            return e;
        }
        if (const auto& m = imported.memory) {
            if (auto e = run("INSERT INTO word_memory (word_id, stability, difficulty, last_graded_at, last_day, due_day, grades, "
                             "lapses) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                             id, m->stability, m->difficulty, db::utc_timestamp(m->last_at), m->last_day, m->due_day, m->grades,
                             m->lapses);
                !e.empty()) {
                return e;
            }
        }
        if (imported.known) {
            if (auto e = run("INSERT INTO known_words (word_id) VALUES (?1)", id); !e.empty()) return e;
        }
    }
    if (auto done = transaction->commit(); !done) return done.error();
    return {};
}

}  // namespace quillory::test
