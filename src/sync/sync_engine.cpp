#include "sync/sync_engine.hpp"

namespace quillory::sync {

struct SyncEngine::Folder {};

bool SyncState::operator==(const SyncState&) const = default;

Json sync_state_json(const SyncState&) { return Json::object(); }

SyncEngine::SyncEngine(StoreAccess store, EngineOptions options)
    : store_(std::move(store)), options_(std::move(options)) {}
SyncEngine::~SyncEngine() = default;
PassOutcome SyncEngine::pass() { return {}; }
SyncState SyncEngine::state() const {
    const std::lock_guard lock(state_mutex_);
    return state_;
}
SyncEngine::Counts SyncEngine::last_counts() const {
    const std::lock_guard lock(state_mutex_);
    return counts_;
}

}  // namespace quillory::sync
