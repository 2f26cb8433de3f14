#include "db/sync_store.hpp"

namespace quillory::db {

Result<void> create_sync_tables(Connection&) { return {}; }

Result<SyncSettings> sync_settings(Connection&) { return SyncSettings{}; }

Result<SyncSettings> set_sync_settings(Connection&, std::optional<std::string> folder, std::optional<std::string> computer_name,
                                       const std::string& default_name, const std::string&) {
    return SyncSettings{std::move(folder), "0", computer_name.value_or(default_name)};
}

Result<PendingChanges> take_pending_changes(Connection&, std::size_t, std::int64_t) { return PendingChanges{}; }

Result<void> mark_changes_written(Connection&, std::int64_t) { return {}; }

Result<ApplyOutcome> apply_changes(Connection&, const sync::Changes&, std::int64_t) { return ApplyOutcome{}; }

Result<sync::Changes> own_snapshot(Connection&) { return sync::Changes{}; }

}  // namespace quillory::db
