#pragma once

#include <functional>
#include <memory>

#include <QLocalServer>
#include <QString>

#include "core/result.hpp"
#include "channel/local_name.hpp"

namespace quillory::shell {

// Where the running instance can be found: its server's name, and the lock that launches
// take turns on. Both lie where only this user can reach them, so no other account can
// answer in our place, hold our turn or squat on the name.
struct InstancePlace {
    QString server_name;  // a socket path on Linux, a pipe name on Windows
    QString lock_path;
    QString window_channel;  // where the window process finds the running instance, beside server_name
};

// The platform's private place for this user (and, on Windows, this log-on session).
Result<InstancePlace> instance_place();

// One running instance per user. The first launch listens on a local server; a later launch
// connects, says hello and leaves.
class SingleInstance {
public:
    enum class Role { First, HandedOver };
    struct Claim {
        Role role;
        std::unique_ptr<SingleInstance> instance;  // the first instance's server; null when handed over
    };

    // What a later launch asks of the running instance.
    enum class Hello { Show, Background };

    // Decides the role; as a later launch, says `hello` to the running instance; as the first
    // instance, on_hand_over runs for every later launch that asks to be shown. Fails, rather
    // than run as a second instance, when the place cannot be made, the turn does not come
    // within `patience_ms`, or no server can listen there.
    static Result<Claim> claim(const InstancePlace& place, Hello hello, std::function<void()> on_hand_over,
                               int patience_ms = 10000);

    SingleInstance(std::shared_ptr<void> name, std::unique_ptr<QLocalServer> server)
        : name_(std::move(name)), server_(std::move(server)) {}

private:
    std::shared_ptr<void> name_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace quillory::shell
