#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop.hpp"
#include "core/result.hpp"

namespace quillory::speech {

// The system's speech engine, made, used and destroyed on the speech thread only.
class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    virtual ~Engine() = default;

    // Every voice, read once as the engine connected.
    [[nodiscard]] virtual std::vector<Voice> voices() const = 0;
    // `voice` null: the voice of the user's own language. Cuts off what was being said.
    virtual Result<void> say(const std::string& text, const Voice* voice) = 0;
    virtual void stop() = 0;
};

struct SpeechQueueOptions {
    // Connects to the speech service, on the speech thread; null when the system has none (or
    // it offers no voice). May take seconds: the service starts at its first use.
    std::function<std::unique_ptr<Engine>()> make_engine;
    // Runs a job on the speech thread, jobs in the order given; never waits for it.
    std::function<void(std::function<void()>)> post;
    // Told on the speech thread each time the voices become known (none: no speech service).
    std::function<void(const std::vector<Voice>&)> on_known;
    // How long a caller waits for the voices while the engine starts.
    std::chrono::steady_clock::duration answer_within = std::chrono::seconds(5);
    // A service found missing is looked for again this long after, at the next use: one
    // installed or started later is found without a restart.
    std::chrono::steady_clock::duration retry_after = std::chrono::minutes(1);
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Speech on a thread of its own: words and stops are posted there and never awaited, so a
// speech service that is slow to start, or accepts and never answers, holds up no other
// thread; only the voices are awaited, for a bounded time. The engine is made at the first
// use, not before. Callable from any thread.
class SpeechQueue {
public:
    explicit SpeechQueue(SpeechQueueOptions options);
    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;
    // Closes the queue (see close()).
    ~SpeechQueue();

    // The voices by language then name, the engine started first if need be; fails with
    // "Speech is not available on this system" when there is no service or it has not
    // answered in time.
    Result<std::vector<Voice>> voices();
    // What is known now, starting nothing: null until the engine has been tried, and again once
    // a missing service is due to be looked for.
    [[nodiscard]] std::optional<std::vector<Voice>> known() const;
    // Posted to the speech thread; fails at once only where the service is known to be missing.
    Result<void> speak(const std::string& text, const std::optional<Voice>& voice);
    void stop();
    // Posts the engine's end, which lets go of the speech service and its library's threads;
    // later calls fail. Returns without waiting for it.
    void close();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillory::speech
