#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "sync/change_files.hpp"

namespace quillory::db {
class Connection;
}

namespace quillory::sync {

// Runs `work` on the store's connection under the store's lock and answers what it answered.
// The engine calls it once per batch, never holding the lock across a file's read or write.
using StoreWork = std::function<Result<void>(db::Connection&)>;
using StoreAccess = std::function<Result<void>(const StoreWork&)>;

struct OtherComputer {
    std::string id;
    std::string name;
    std::int64_t last_write_ms = 0;
    bool operator==(const OtherComputer&) const = default;
};

// What "get_sync_state" answers.
struct SyncState {
    std::optional<std::string> folder;  // null while keeping in step is off
    std::string computer_id;
    std::string computer_name;
    std::vector<OtherComputer> computers;
    bool up_to_date = false;
    std::optional<std::string> problem;
    std::vector<UnreadableFile> unreadable;

    bool operator==(const SyncState&) const;
};

// {"folder", "computer": {"id", "name"}, "computers": [{"id", "name", "lastWrite"}], "upToDate",
// "problem", "unreadableFiles": [{"file", "reason"}]}; lastWrite in milliseconds since 1970.
Json sync_state_json(const SyncState& state);

struct PassOutcome {
    bool words_changed = false;
    bool settings_changed = false;
    bool state_changed = false;
};

struct EngineOptions {
    std::size_t write_batch = 20'000;  // changes taken from the store per change file
    std::size_t apply_batch = 10'000;  // changes applied per hold of the store's lock
    // Changes read from a file at a time and handed to the store grouped by word, so that a
    // word's grades from all over a month rewrite its log once rather than once per batch.
    std::size_t read_batch = 250'000;
    // A snapshot replaces this computer's change files once there are this many of them, or
    // once they take more room than the last snapshot (and at least `compact_bytes`).
    std::size_t compact_files = 500;
    std::uint64_t compact_bytes = std::uint64_t{1} << 20;
    FileBounds bounds{};
    std::function<std::int64_t()> now_ms;  // the wall clock; the system's when empty
};

// Keeps the word book in step with the folder the store's settings name. One pass at a time
// (the sync thread's); `state()` may be asked from any thread.
class SyncEngine {
public:
    explicit SyncEngine(StoreAccess store, EngineOptions options = {});
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Writes what is pending, reads and applies what arrived, compacts when due.
    PassOutcome pass();
    [[nodiscard]] SyncState state() const;

    // What the last pass read, for tests and benchmarks.
    struct Counts {
        std::size_t files_written = 0;
        std::size_t files_read = 0;
        std::size_t changes_read = 0;
        bool compacted = false;
    };
    [[nodiscard]] Counts last_counts() const;

private:
    struct Folder;

    StoreAccess store_;
    EngineOptions options_;
    std::unique_ptr<Folder> folder_;  // the folder in use, with what was read of it
    mutable std::mutex state_mutex_;
    SyncState state_;
    Counts counts_;
};

}  // namespace quillory::sync
