/*
 * Keeps the count in a table that holds at most one row. Reading first looks in sqlite_master for
 * the table and then for its row, and writing makes the table on demand before storing. Neither
 * opens a transaction here, so a caller that has one open decides when a new count becomes
 * permanent.
 */
#include "db/schema_version.hpp"

namespace quillory::db {
namespace {

// One row; its absence is version 0. Made only when a version is written, so that reading it
// never writes to the file.
constexpr const char* version_table = R"(CREATE TABLE IF NOT EXISTS schema_version (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    version INTEGER NOT NULL
))";

}  // namespace

// The comparison is exact, case included, although SQLite itself ignores case in table names.
// Views and indexes do not count.
Result<bool> table_exists(Connection& connection, std::string_view name) {
    auto query = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!query) return std::move(query).take_error();
    if (auto bound = query->bind(1, name); !bound) return std::move(bound).take_error();
    auto found = first_integer(*query);
    if (!found) return std::move(found).take_error();
    return found->has_value();
}

Result<std::int64_t> schema_version(Connection& connection) {
    auto exists = table_exists(connection, "schema_version");
    if (!exists) return std::move(exists).take_error();
    // Must come before the SELECT, which SQLite could not prepare against a missing table.
    if (!*exists) return std::int64_t{0};
    auto query = connection.prepare("SELECT version FROM schema_version WHERE id = 1");
    if (!query) return std::move(query).take_error();
    auto version = first_integer(*query);
    if (!version) return std::move(version).take_error();
    // A table whose row is gone also reads as 0.
    return version->value_or(0);
}

Result<void> set_schema_version(Connection& connection, std::int64_t version) {
    if (auto made = connection.execute_batch(version_table); !made) return made;
    // The fixed id makes each write replace the last: after 1 and then 2, one row remains, with
    // version 2.
    auto store = connection.prepare("INSERT OR REPLACE INTO schema_version (id, version) VALUES (1, ?1)");
    if (!store) return std::move(store).take_error();
    if (auto bound = store->bind(1, version); !bound) return bound;
    return run_to_end(*store);
}

}  // namespace quillory::db
