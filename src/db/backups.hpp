#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::db {

// Copies of the word book in `backups/` beside it, one file each:
// "quillory-YYYY-MM-DD.db" for the daily one, "quillory-YYYY-MM-DD-<reason>.db" for any other.
inline constexpr const char* backups_folder = "backups";
inline constexpr const char* daily_reason = "daily";
inline constexpr std::size_t daily_backups_kept = 7;
inline constexpr std::size_t weekly_backups_kept = 4;

struct Backup {
    std::string file;
    std::int64_t day = 0;  // days since 1970-01-01, by the local calendar
    std::string reason;    // "daily", or what the copy was made before
    std::uintmax_t bytes = 0;
};

// A consistent copy of the book (VACUUM INTO) in `backups/` of the book's folder, named by the
// day (today's by the local calendar when not given) and the reason; answers its path. The
// copy is written under a passing name and renamed, so a copy cut short is never taken for a
// backup. The caller holds the DbState lock.
Result<std::filesystem::path> back_up(Connection& connection, const std::filesystem::path& folder,
                                      std::string_view reason, std::optional<std::int64_t> day = std::nullopt);

// The day's backup unless there is one already, then the daily ones pruned to the last 7 and
// one (the newest) of each of the 4 weeks before them; the others are never pruned. True when a
// copy was made. A book that refuses writes is left alone: a damaged copy must never push a
// sound one out.
Result<bool> back_up_daily(Connection& connection, const std::filesystem::path& folder, std::int64_t day);

// The backups in the book's folder, newest day first (on one day, the daily one first).
Result<std::vector<Backup>> list_backups(const std::filesystem::path& folder);

// Puts a copy of the backup named `file` in the book's place: the book is first moved aside as
// "quillory-damaged-<when>.db" (or "quillory-replaced-<when>.db" when it was sound), never
// deleted, and the connection is reopened on the restored copy. A backup that fails its own
// quick check is refused and the book stays as it was. The caller holds the DbState lock.
Result<void> restore_backup(Connection& connection, const std::filesystem::path& folder, std::string_view file);

}  // namespace quillory::db
