#pragma once

#include <functional>
#include <memory>

#include <QLocalServer>
#include <QString>

namespace quillory::shell {

// One running instance per user. The first launch listens on a local socket named after
// the application identifier; a later launch connects, says hello and leaves.
class SingleInstance {
public:
    enum class Role { First, HandedOver };

    // Decides the role; as the first instance, on_hand_over runs for every later launch.
    static std::pair<Role, std::unique_ptr<SingleInstance>> claim(std::function<void()> on_hand_over);

    static QString socket_name();

    explicit SingleInstance(std::unique_ptr<QLocalServer> server) : server_(std::move(server)) {}

private:
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace quillory::shell
