#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace quillory {

// Managed application state, one shared object per type. Registering or fetching an
// object shares it; nothing here copies the contents.
class StateRegistry {
public:
    // False when an object of this type is already managed; the first one stays.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        const std::unique_lock lock(mutex_);
        return objects_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    [[nodiscard]] std::shared_ptr<T> get() const {
        const std::shared_lock lock(mutex_);
        const auto found = objects_.find(std::type_index(typeid(T)));
        if (found == objects_.end()) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace quillory
