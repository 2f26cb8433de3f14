/*
 * Turns speech calls from other threads into jobs on one speech thread, and keeps what is known of
 * the voices under a lock. The first use posts start(), which moves the state from Starting to
 * Ready or Missing and wakes callers waiting in voices(). speak() and stop() post behind it, so
 * their jobs find its result without the caller waiting. Each job holds the shared state by
 * shared_ptr and can still run after the queue object is gone.
 */
#include "speech/speech_queue.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <tuple>

namespace quillory::speech {

struct SpeechQueue::Shared {
    enum class State { Untried, Starting, Ready, Missing };

    explicit Shared(SpeechQueueOptions given) : options(std::move(given)) {}

    const SpeechQueueOptions options;
    mutable std::mutex mutex;
    std::condition_variable settled;
    State state = State::Untried;
    std::vector<Voice> voices;
    std::chrono::steady_clock::time_point missing_since;
    bool closed = false;
    // The speech thread's alone: jobs run there one after another.
    std::unique_ptr<Engine> engine;

    // Under the lock: asks the speech thread for the engine when it was never tried, or was
    // missing long enough ago to look again.
    void start_if_due(const std::shared_ptr<Shared>& self) {
        if (closed) return;
        const bool due = state == State::Untried ||
                         (state == State::Missing && options.now() - missing_since >= options.retry_after);
        if (!due) return;
        // Set under the lock before posting, so a second caller sees Starting and posts no second
        // start.
        state = State::Starting;
        // Posted with the mutex held: `post` must only queue the job, since start() takes the same
        // mutex and would deadlock if run inline.
        options.post([self] { self->start(); });
    }

    void start() {
        {
            const std::lock_guard lock(mutex);
            if (closed) return;
        }
        // Made without the lock, as connecting may take seconds and known() or speak() would stall
        // on it.
        auto made = options.make_engine();
        std::vector<Voice> listed = made ? made->voices() : std::vector<Voice>{};
        if (listed.empty()) made.reset();
        std::sort(listed.begin(), listed.end(), [](const Voice& a, const Voice& b) {
            return std::tie(a.language, a.name) < std::tie(b.language, b.name);
        });
        engine = std::move(made);
        {
            const std::lock_guard lock(mutex);
            voices = listed;
            state = engine ? State::Ready : State::Missing;
            missing_since = options.now();
        }
        settled.notify_all();
        if (options.on_known) options.on_known(listed);
    }
};

SpeechQueue::SpeechQueue(SpeechQueueOptions options) : shared_(std::make_shared<Shared>(std::move(options))) {}

SpeechQueue::~SpeechQueue() { close(); }

Result<std::vector<Voice>> SpeechQueue::voices() {
    std::unique_lock lock(shared_->mutex);
    shared_->start_if_due(shared_);
    const auto deadline = std::chrono::steady_clock::now() + shared_->options.answer_within;
    // Waiting releases the lock, which lets start() publish its result. After a timeout the state
    // is still Starting, so this call fails while a later one may succeed.
    shared_->settled.wait_until(lock, deadline, [this] { return shared_->state != Shared::State::Starting; });
    if (shared_->state != Shared::State::Ready) return fail(speech_unavailable);
    return shared_->voices;
}

std::optional<std::vector<Voice>> SpeechQueue::known() const {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->state == Shared::State::Ready) return shared_->voices;
    // Missing long enough ago to look again: unknown until looked for.
    const bool stale = shared_->options.now() - shared_->missing_since >= shared_->options.retry_after;
    // With a retry_after of 60 s, a service found missing gives an empty list at 59 s and null
    // from 60 s on.
    if (shared_->state == Shared::State::Missing && !stale) return std::vector<Voice>{};
    return std::nullopt;
}

Result<void> SpeechQueue::speak(const std::string& text, const std::optional<Voice>& voice) {
    const std::lock_guard lock(shared_->mutex);
    shared_->start_if_due(shared_);
    // Starting is let through: the word queues behind start() and is dropped there if no engine
    // came of it.
    if (shared_->closed || shared_->state == Shared::State::Missing) return fail(speech_unavailable);
    shared_->options.post([shared = shared_, text, voice] {
        // A word that cannot be said is left unsaid: the caller was answered long ago.
        if (shared->engine) static_cast<void>(shared->engine->say(text, voice ? &*voice : nullptr));
    });
    return {};
}

void SpeechQueue::stop() {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->closed || shared_->state == Shared::State::Untried) return;
    shared_->options.post([shared = shared_] {
        if (shared->engine) shared->engine->stop();
    });
}

void SpeechQueue::close() {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->closed) return;
    shared_->closed = true;
    if (shared_->state == Shared::State::Untried) return;
    // Runs behind a start() already posted, so an engine made in the meantime is destroyed too,
    // and on its own thread.
    shared_->options.post([shared = shared_] { shared->engine.reset(); });
}

}  // namespace quillory::speech
