/*
 * Passes the system's folder notifications to one callback: `watch` stores it under the mutex,
 * then queues the paths to the event loop, where `rearm` swaps them in `watcher_`.
 */
#include "resident/folder_watch.hpp"

#include <QMetaObject>

namespace quillory::shell {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {
    const auto tell = [this] {
        std::function<void()> changed;
        {
            // Copied under the lock but called after its release: a callback that calls `watch`
            // would otherwise deadlock on this mutex.
            const std::lock_guard lock(mutex_);
            changed = changed_;
        }
        if (changed) changed();
    };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, tell);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, tell);
}

void FolderWatch::watch(std::vector<std::filesystem::path> folders, std::function<void()> changed) {
    {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }
    QStringList paths;
    for (const auto& folder : folders) {
        paths.append(QString::fromStdU16String(folder.generic_u16string()));
    }
    // The callback is already replaced when this runs, so a change in an old folder meanwhile
    // calls the new one.
    QMetaObject::invokeMethod(this, [this, paths] { rearm(paths); }, Qt::QueuedConnection);
}

void FolderWatch::rearm(const QStringList& folders) {
    // A folder that went and came back is a new one to the system: every one is armed anew.
    if (const QStringList armed = watcher_.directories() + watcher_.files(); !armed.isEmpty()) {
        watcher_.removePaths(armed);
    }
    // An empty list just ends the watching; Qt warns when given no paths to add.
    if (!folders.isEmpty()) watcher_.addPaths(folders);
}

}  // namespace quillory::shell
