#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::db {

// The shape of our own tables, counted up each time one of them must change on files that
// already hold it. The seed's tables never change, so they have no part in it. A file from
// before the count reads as 0.
inline constexpr std::int64_t current_schema_version = 2;

// Whether the file holds a table of that name (what a migration looks for before it moves one).
Result<bool> table_exists(Connection& connection, std::string_view name);

Result<std::int64_t> schema_version(Connection& connection);
// Written inside the migration's own transaction, so the count and the shapes move together.
Result<void> set_schema_version(Connection& connection, std::int64_t version);

}  // namespace quillory::db
