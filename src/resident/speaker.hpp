#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/desktop.hpp"
#include "speech/speech_queue.hpp"

class QObject;
class QThread;

namespace quillory::shell {

// The system's speech service (speech-dispatcher on Linux, the Windows voices on Windows) on a
// thread of its own, started at the first use, not at start: most sessions never speak, and
// the resident program stays small. Callable from any thread.
class Speaker final {
public:
    // `retry_after`: how long a missing service is left alone before it is looked for again;
    // `on_known`: told, on the speech thread, each time the voices become known.
    Speaker(std::chrono::steady_clock::duration retry_after, std::function<void(const std::vector<Voice>&)> on_known);
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;
    ~Speaker();

    speech::SpeechQueue& queue() { return queue_; }
    // Ends the engine on its thread (which lets go of the service's connection and its
    // library's threads), then the thread, waiting for them a bounded time: a service that
    // never answers keeps both, and the program ends without them.
    void shut_down();

private:
    void post(std::function<void()> job);

    std::mutex mutex_;
    bool shut_ = false;
    // Left running, and so never destroyed, when it does not end in time.
    std::unique_ptr<QThread> thread_;
    // Lives on the speech thread; the jobs are run in its name.
    std::unique_ptr<QObject> context_;
    speech::SpeechQueue queue_;
};

}  // namespace quillory::shell
