#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include <QFileSystemWatcher>
#include <QObject>

#include "sync/sync_thread.hpp"

namespace quillory::shell {

// The folders kept in step, watched with the system's file notifications (inotify, the
// directory change notifications of Windows). Lives on the event loop; `watch` may be called
// from any thread and takes effect there.
class FolderWatch final : public QObject, public sync::FolderWatch {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);

    void watch(std::vector<std::filesystem::path> folders, std::function<void()> changed) override;

private:
    void rearm(const QStringList& folders);

    QFileSystemWatcher watcher_;
    std::mutex mutex_;
    std::function<void()> changed_;
};

}  // namespace quillory::shell
