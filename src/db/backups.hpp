#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace quillory::db {

// Copies of the word book in `backups/` beside it, one file each:
// "quillory-YYYY-MM-DD.db" for the daily one, "quillory-YYYY-MM-DD-<reason>.db" for any other.
inline constexpr const char* backups_folder = "backups";
inline constexpr const char* daily_reason = "daily";
inline constexpr std::size_t daily_backups_kept = 7;
inline constexpr std::size_t weekly_backups_kept = 4;

// Why the daily copy could not be made, for the page to say it in the learner's language.
namespace backup_cause {
inline constexpr const char* full = "disk-full";
inline constexpr const char* not_a_folder = "not-a-folder";
inline constexpr const char* other = "other";
}  // namespace backup_cause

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
// A failure names its cause (one of backup_cause) in `cause` when given.
Result<std::filesystem::path> back_up(Connection& connection, const std::filesystem::path& folder,
                                      std::string_view reason, std::optional<std::int64_t> day = std::nullopt,
                                      std::string* cause = nullptr);

// The day's backup unless there is one already, then the daily ones pruned to the last 7 and
// one (the newest) of each of the 4 weeks before them; the others are never pruned. True when a
// copy was made. A book that refuses writes is left alone: a damaged copy must never push a
// sound one out.
Result<bool> back_up_daily(Connection& connection, const std::filesystem::path& folder, std::int64_t day);

struct BackupProblem {
    std::string cause;  // one of backup_cause
    std::string text;   // the failure in words, with what to do
};

// The latest daily copy's failure, until a copy is made again: kept in memory, as a disk with
// no room could not keep it in the book. Shared by the hourly copy and the state command.
using BackupProblems = Guarded<std::optional<BackupProblem>>;

// back_up_daily, its outcome kept in `problems`.
void back_up_daily(Connection& connection, const std::filesystem::path& folder, std::int64_t day,
                   BackupProblems& problems);

// The backups in the book's folder, newest day first (on one day, the daily one first).
Result<std::vector<Backup>> list_backups(const std::filesystem::path& folder);

// Puts a copy of the backup named `file` in the book's place: the book is first moved aside as
// "quillory-damaged-<when>.db" (or "quillory-replaced-<when>.db" when it was sound), never
// deleted, and the connection is reopened on the restored copy. A backup that fails its own
// quick check is refused and the book stays as it was, and so is any restore while a deck import
// is under way. Two books set aside in one second keep a name each. The caller holds the
// DbState lock.
Result<void> restore_backup(Connection& connection, const std::filesystem::path& folder, std::string_view file);

inline constexpr const char* restore_while_importing_text =
    "A deck is being imported; the backup can be restored once the import has ended";

// Before the book is opened at start: a restore cut short between its renames (a crash, a
// quit) is finished when its checked copy is there, or undone, so the next start never makes
// an empty book beside them; a copy that never reached the renames is removed.
void finish_cut_restore(const std::filesystem::path& folder);
// Files of a backup cut short in `backups/`.
void remove_backup_leftovers(const std::filesystem::path& folder);

}  // namespace quillory::db
