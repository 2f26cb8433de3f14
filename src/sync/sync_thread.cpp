#include "sync/sync_thread.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "core/utf8.hpp"
#include "db/sync_store.hpp"
#include "platform/computer.hpp"

namespace quillory::sync {
namespace {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;

constexpr const char* changed_event = "sync-changed";

// Set on the sync thread alone: its own commits (what it applied) are no local change.
thread_local bool on_sync_thread = false;

class EnginePasses : public Passes {
public:
    EnginePasses(std::shared_ptr<DbState> db, EngineOptions options)
        : engine_(
              [db = std::move(db)](const StoreWork& work) -> Result<void> {
                  auto connection = db->lock();
                  if (!connection) return std::move(connection).take_error();
                  return work(**connection);
              },
              std::move(options)) {}
    PassOutcome pass() override { return engine_.pass(); }
    [[nodiscard]] SyncState state() const override { return engine_.state(); }

private:
    SyncEngine engine_;
};

// The folders whose changes mean something may have arrived: the folder (its `quillory` folder
// may come), `quillory` (a computer's folder may come) and each other computer's folder. This
// computer's own folder is left out: only this program writes there. While the folder is gone
// (a drive unmounted), the nearest folder above it that is there, so that its coming back is
// seen at once rather than at the minute's poll; each is armed anew as it comes, as a folder
// that went took its notifications with it.
std::vector<std::filesystem::path> folders_to_watch(const SyncState& state) {
    std::vector<std::filesystem::path> folders;
    if (!state.folder) return folders;
    const std::filesystem::path folder = path_from_utf8(*state.folder);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        for (auto above = folder.parent_path(); !above.empty(); above = above.parent_path()) {
            if (std::filesystem::is_directory(above, error)) {
                folders.push_back(above);
                break;
            }
            if (above == above.root_path()) break;
        }
        return folders;
    }
    folders.push_back(folder);
    const auto ours = folder / "quillory";
    if (!std::filesystem::is_directory(ours, error)) return folders;
    folders.push_back(ours);
    for (std::filesystem::directory_iterator it(ours, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_directory(kind) || it->path().filename() == path_from_utf8(state.computer_id)) continue;
        folders.push_back(it->path());
    }
    std::sort(folders.begin() + 2, folders.end());
    return folders;
}

}  // namespace

struct SyncService::Shared {
    Parts parts;
    SyncThreadOptions options;
    std::optional<WakeSender> sender;

    mutable std::mutex mutex;
    std::condition_variable passed;
    bool local = false;
    bool files = false;
    bool stopping = false;
    bool ended = false;
    std::uint64_t asked = 0;   // passes asked for by pass_now and book_replaced
    std::uint64_t served = 0;  // the latest of those a finished pass began after
    SyncState state;
    bool hooked = false;

    void observe(SyncThreadState state_now) const {
        if (options.observer) options.observer(state_now);
    }
    [[nodiscard]] Duration now() const { return options.steady_now ? options.steady_now() : Clock::now().time_since_epoch(); }

    void nudge(bool& flag) {
        std::optional<WakeSender> to;
        {
            const std::lock_guard lock(mutex);
            if (stopping) return;
            flag = true;
            to = sender;
        }
        if (to) to->send();
    }

    // Hooks the book's connection again: a restored backup is a connection of its own, opened
    // in the place of the one hooked before. Never once stop() began.
    void watch_commits();
    void run(WakeReceiver receiver, const std::shared_ptr<Shared>& self);
    void after_pass(const PassOutcome& outcome, const SyncState& now_state, std::vector<std::filesystem::path>& watched,
                    const std::shared_ptr<Shared>& self);
};

namespace {

int on_commit(void* context) {
    if (!on_sync_thread) {
        auto* shared = static_cast<SyncService::Shared*>(context);
        shared->nudge(shared->local);
    }
    return 0;  // never turns the commit into a rollback
}

}  // namespace

void SyncService::Shared::watch_commits() {
    if (!parts.db) return;
    auto connection = parts.db->lock();
    if (!connection) return;
    // Under the book's lock, as stop() takes it to unhook: either this sees it stopping, or
    // stop() unhooks after this.
    {
        const std::lock_guard lock(mutex);
        if (stopping) return;
    }
    sqlite3_commit_hook((*connection)->handle(), on_commit, this);
}

void SyncService::Shared::after_pass(const PassOutcome& outcome, const SyncState& now_state,
                                     std::vector<std::filesystem::path>& watched, const std::shared_ptr<Shared>& self) {
    if ((outcome.words_changed || outcome.settings_changed) && parts.scheduler) parts.scheduler->send();
    if ((outcome.words_changed || outcome.settings_changed || outcome.state_changed) && parts.desktop) {
        parts.desktop->emit_event(changed_event, "null");
    }
    if (!parts.watch) return;
    auto folders = folders_to_watch(now_state);
    if (folders == watched) return;
    watched = folders;
    parts.watch->watch(std::move(folders), [weak = std::weak_ptr<Shared>(self)] {
        if (const auto shared = weak.lock()) shared->nudge(shared->files);
    });
}

void SyncService::Shared::run(WakeReceiver receiver, const std::shared_ptr<Shared>& self) {
    on_sync_thread = true;
    const auto wait = [this, &receiver](Duration limit) {
        return options.wait_for ? options.wait_for(receiver, limit) : receiver.receive_for(limit);
    };
    // The first pass at once: it learns whether keeping in step is on, and catches up.
    std::optional<Duration> due = now();
    bool keeping = false;
    std::vector<std::filesystem::path> watched;
    for (;;) {
        bool local_now = false;
        bool files_now = false;
        std::uint64_t asked_now = 0;
        {
            const std::lock_guard lock(mutex);
            if (stopping) break;
            local_now = std::exchange(local, false);
            files_now = std::exchange(files, false);
            asked_now = asked;
            if (asked > served) due = now();
        }
        const Duration at = now();
        if (keeping) {
            const auto sooner = [&due](Duration when) { due = due ? std::min(*due, when) : when; };
            if (local_now) sooner(at + options.local_delay);
            if (files_now) sooner(at + options.arrival_delay);
        }
        if (due && at >= *due) {
            observe(SyncThreadState::Passing);
            watch_commits();
            const PassOutcome outcome = parts.passes->pass();
            SyncState after = parts.passes->state();
            keeping = after.folder.has_value();
            after_pass(outcome, after, watched, self);
            {
                const std::lock_guard lock(mutex);
                state = std::move(after);
                served = std::max(served, asked_now);
            }
            passed.notify_all();
            due = keeping ? std::optional<Duration>(now() + options.poll) : std::nullopt;
            continue;
        }
        WakeEvent event = WakeEvent::Woken;
        if (due) {
            observe(SyncThreadState::Waiting);
            event = wait(*due - at);
        } else {
            observe(SyncThreadState::Idle);
            event = receiver.receive();
        }
        if (event == WakeEvent::Closed) break;
    }
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    passed.notify_all();
    observe(SyncThreadState::Ended);
}

Result<std::shared_ptr<SyncService>> SyncService::start(Parts parts, SyncThreadOptions options) {
    auto shared = std::make_shared<Shared>();
    shared->parts = std::move(parts);
    shared->options = std::move(options);
    auto [sender, receiver] = make_wake_channel();
    shared->sender = std::move(sender);
    if (shared->parts.db) {
        auto connection = shared->parts.db->lock();
        if (!connection) return std::move(connection).take_error();
        // A book that cannot be written (damaged, read-only) keeps the id it has: it writes no
        // change either.
        static_cast<void>(db::confirm_computer(**connection, machine_key(**connection)));
        sqlite3_commit_hook((*connection)->handle(), on_commit, shared.get());
        shared->hooked = true;
    }
    std::thread thread;
    try {
        thread = std::thread([shared, receiver = std::move(receiver)]() mutable { shared->run(std::move(receiver), shared); });
    } catch (const std::system_error&) {
        if (shared->hooked) {
            if (auto connection = shared->parts.db->lock()) sqlite3_commit_hook((*connection)->handle(), nullptr, nullptr);
        }
        return fail("failed to spawn thread");
    }
    return std::shared_ptr<SyncService>(new SyncService(std::move(shared), std::move(thread)));
}

SyncService::~SyncService() { stop(); }

void SyncService::local_changed() { shared_->nudge(shared_->local); }
void SyncService::files_arrived() { shared_->nudge(shared_->files); }

void SyncService::book_replaced() {
    std::optional<WakeSender> to;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return;
        ++shared_->asked;
        to = shared_->sender;
    }
    if (to) to->send();
}

bool SyncService::pass_now(std::chrono::steady_clock::duration limit) {
    std::optional<WakeSender> to;
    std::uint64_t mine = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->stopping || shared_->ended) return false;
        mine = ++shared_->asked;
        to = shared_->sender;
    }
    if (to) to->send();
    std::unique_lock lock(shared_->mutex);
    return shared_->passed.wait_for(lock, limit, [&] { return shared_->served >= mine || shared_->ended; }) &&
           shared_->served >= mine;
}

SyncState SyncService::state() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->state;
}

void SyncService::stop(std::chrono::steady_clock::duration limit) {
    std::optional<WakeSender> to;
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->stopping) {
            shared_->stopping = true;
            to = std::move(shared_->sender);
            shared_->sender.reset();
        }
    }
    if (to) {
        to->send();
        to.reset();  // the last sender: the thread sees its channel closed even between waits
    }
    if (std::exchange(shared_->hooked, false)) {
        if (auto connection = shared_->parts.db->lock()) sqlite3_commit_hook((*connection)->handle(), nullptr, nullptr);
    }
    // A pass stuck on a drive that hangs is left behind, keeping alive what it uses; a thread that
    // ended is joined, so that what it let go of (the book's connection) is gone when this returns.
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        ended = shared_->passed.wait_for(lock, limit, [&] { return shared_->ended; });
    }
    if (!thread_.joinable()) return;
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

std::string machine_key(const db::Connection& connection) {
    return platform::machine_id() + "\n" + connection.file_name();
}

std::unique_ptr<Passes> engine_passes(std::shared_ptr<DbState> db, EngineOptions options) {
    return std::make_unique<EnginePasses>(std::move(db), std::move(options));
}

}  // namespace quillory::sync
