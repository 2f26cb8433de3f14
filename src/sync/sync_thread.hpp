#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/desktop.hpp"
#include "core/result.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "sync/sync_engine.hpp"

namespace quillory::sync {

// How the desktop tells of files arriving in the folders kept in step. The shell implements it
// with the system's file notifications; a folder on a drive that never notifies is read at the
// thread's poll all the same.
class FolderWatch {
public:
    FolderWatch() = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    virtual ~FolderWatch() = default;

    // Watches exactly these folders from now on (none: nothing), calling `changed` from any
    // thread whenever something in one of them comes, goes or changes. Called from the sync
    // thread only; never blocks for long.
    virtual void watch(std::vector<std::filesystem::path> folders, std::function<void()> changed) = 0;
};

// What the thread runs: the engine's pass and the state it leaves. Tests give it one of their own.
class Passes {
public:
    Passes() = default;
    Passes(const Passes&) = delete;
    Passes& operator=(const Passes&) = delete;
    virtual ~Passes() = default;
    virtual PassOutcome pass() = 0;
    [[nodiscard]] virtual SyncState state() const = 0;
};

// The engine as the thread runs it, on the store's connection under its lock, a batch at a time.
std::unique_ptr<Passes> engine_passes(std::shared_ptr<DbState> db, EngineOptions options = {});

// This computer and this book together, as the store tells computers apart: a data folder copied
// to another place or machine is another computer, with an id of its own.
std::string machine_key(const db::Connection& connection);

// The thread's states, reported to an optional observer as each is entered.
// Idle: keeping in step is off; nothing but a nudge of the settings wakes it.
// Waiting: until the next pass is due (a local change batched, a file arrived, the minute's poll).
enum class SyncThreadState { Idle, Waiting, Passing, Ended };

struct SyncThreadOptions {
    // A local change waits this long for the ones that follow it, so that a burst of grades is
    // one change file.
    std::chrono::steady_clock::duration local_delay = std::chrono::seconds(1);
    // A file that arrived waits this long for the rest of its sync tool's round.
    std::chrono::steady_clock::duration arrival_delay = std::chrono::seconds(1);
    // While keeping in step, a pass at least this often, for drives that do not notify.
    std::chrono::steady_clock::duration poll = std::chrono::minutes(1);
    // Called on the sync thread; must not block.
    std::function<void(SyncThreadState)> observer;
    // How the thread waits with a time limit, and its clock; the steady clock's when empty.
    std::function<WakeEvent(WakeReceiver&, std::chrono::steady_clock::duration)> wait_for;
    std::function<std::chrono::steady_clock::duration()> steady_now;
};

// Keeps the word book in step on a thread of its own: a pass soon after each local change and
// each file arrived, one a minute otherwise, none while keeping in step is off. After a pass
// that changed words or the learner's settings it wakes the reminder scheduler; after one that
// changed anything a page shows it tells the pages "sync-changed". Registered as managed state.
class SyncService {
public:
    struct Parts {
        std::unique_ptr<Passes> passes;
        std::shared_ptr<Desktop> desktop;
        std::optional<WakeSender> scheduler;
        std::shared_ptr<FolderWatch> watch;  // may be empty: the poll alone then
        // The store whose every commit (but the thread's own) counts as a local change; may be
        // empty, when whatever writes nudges the service itself. A book copied from another
        // place or machine takes its own computer id before the first pass.
        std::shared_ptr<DbState> db;
    };
    static Result<std::shared_ptr<SyncService>> start(Parts parts, SyncThreadOptions options = {});

    SyncService(const SyncService&) = delete;
    SyncService& operator=(const SyncService&) = delete;
    ~SyncService();

    // Something was written that may have to go to the other computers.
    void local_changed();
    // Something arrived, or may have, in the folder.
    void files_arrived();
    // The book changed under the thread (a backup restored): a pass as soon as the one under way
    // is over, whether keeping in step was on or not, without waiting for it.
    void book_replaced();
    // Runs a pass as soon as the one under way (if any) is over and waits for it to end, at most
    // `limit`: the settings changed. Answers false when the pass did not end in time or the
    // thread has ended.
    bool pass_now(std::chrono::steady_clock::duration limit);
    [[nodiscard]] SyncState state() const;
    // Ends the thread after the pass under way, waiting at most `limit` for it (a drive that
    // hangs is left to the end of the process). Commits are no longer watched from here on.
    void stop(std::chrono::steady_clock::duration limit = std::chrono::seconds(10));

    struct Shared;

private:
    SyncService(std::shared_ptr<Shared> shared, std::thread thread)
        : shared_(std::move(shared)), thread_(std::move(thread)) {}
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace quillory::sync
