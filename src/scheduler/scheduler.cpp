#include "scheduler/scheduler.hpp"

#include <system_error>
#include <thread>

namespace quillory {
namespace {

constexpr const char* draw_statement =
    "SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at\n"
    "FROM words w\n"
    "JOIN topics t ON w.topic = t.topic\n"
    "WHERE t.is_active = 1\n"
    "ORDER BY RANDOM()\n"
    "LIMIT 1";

constexpr const char* count_statement =
    "UPDATE words SET times_shown = times_shown + 1, last_shown = CURRENT_TIMESTAMP WHERE id = ?1";

// When the settings cannot be read the scheduler carries on as if reminders were on,
// with an hour between words.
constexpr std::int64_t fallback_minutes = 60;

// Nothing when there is no word to show, or when drawing failed.
std::optional<Word> draw_word(db::Connection& connection) {
    auto statement = connection.cached(draw_statement);
    if (!statement) return std::nullopt;
    auto step = (*statement)->step();
    if (!step || *step == db::Step::Done) return std::nullopt;
    auto word = db::read_word(**statement);
    if (!word) return std::nullopt;
    return std::move(*word);
}

// A failure here must not keep the word from being shown, so it is not reported.
bool count_shown(db::Connection& connection, std::int64_t id) {
    auto statement = connection.cached(count_statement);
    if (statement && (*statement)->bind(1, id)) {
        static_cast<void>(db::run_to_end(**statement));
    }
    return true;
}

class ReminderLoop {
public:
    ReminderLoop(std::shared_ptr<Desktop> desktop, std::shared_ptr<DbState> db, WakeReceiver receiver,
                 SchedulerOptions options)
        : desktop_(std::move(desktop)), db_(std::move(db)), receiver_(std::move(receiver)), options_(std::move(options)) {}

    void run() {
        while (cycle()) {
        }
        // Let go of the channel before saying so: senders learn at once that nobody listens.
        { const WakeReceiver closing = std::move(receiver_); }
        enter(SchedulerState::Ended);
    }

private:
    void enter(SchedulerState state) const {
        if (options_.observer) options_.observer(state);
    }

    // Runs one database operation under the lock; nothing when the lock is poisoned,
    // which ends the thread.
    template <class Operation>
    auto with_db(Operation&& operation) -> std::optional<decltype(operation(std::declval<db::Connection&>()))> {
        auto connection = db_->lock();
        if (!connection) return std::nullopt;
        return operation(**connection);
    }

    // One cycle; false when the thread must end.
    bool cycle() {
        enter(SchedulerState::ReadingSettings);
        const auto settings = with_db([](db::Connection& c) { return db::read_settings(c); });
        if (!settings) return false;

        WakeEvent event = WakeEvent::Woken;
        if (*settings && !(*settings)->is_active) {
            enter(SchedulerState::Idle);
            event = receiver_.receive();
        } else {
            const bool fallback = !*settings;
            enter(fallback ? SchedulerState::CountingDownFallback : SchedulerState::CountingDown);
            const auto wait = reminder_wait(fallback ? fallback_minutes : (*settings)->interval_minutes, options_.minute);
            event = wait ? receiver_.receive_for(*wait) : receiver_.receive();
        }
        if (event == WakeEvent::Closed) return false;
        if (event == WakeEvent::Woken) return true;

        enter(SchedulerState::Drawing);
        const auto drawn = with_db(draw_word);
        if (!drawn) return false;
        if (!*drawn) return true;
        const Word& word = **drawn;
        if (!with_db([&](db::Connection& c) { return count_shown(c, word.id); })) return false;
        enter(SchedulerState::Showing);
        show_word(*desktop_, word);
        return true;
    }

    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<DbState> db_;
    WakeReceiver receiver_;
    SchedulerOptions options_;
};

}  // namespace

std::optional<std::chrono::steady_clock::duration> reminder_wait(std::int64_t interval_minutes,
                                                                 std::chrono::steady_clock::duration minute) {
    const std::int64_t minutes = interval_minutes < 1 ? 1 : interval_minutes;
    if (minute.count() > 0 && minutes > std::chrono::steady_clock::duration::max().count() / minute.count()) {
        return std::nullopt;
    }
    return minute * minutes;
}

void show_word(Desktop& desktop, const Word& word) {
    // What the service reports is dropped: a failed toast is not retried or shown elsewhere.
    static_cast<void>(desktop.show_notification(word.word, word.meaning + "\n[" + word.topic + "]"));
}

Result<SchedulerHandle> start_scheduler(std::shared_ptr<Desktop> desktop, std::shared_ptr<DbState> db,
                                        SchedulerOptions options) {
    auto [sender, receiver] = make_wake_channel();
    try {
        std::thread(
            [loop = std::make_shared<ReminderLoop>(std::move(desktop), std::move(db), std::move(receiver),
                                                   std::move(options))] { loop->run(); })
            .detach();
    } catch (const std::system_error&) {
        return fail("failed to spawn thread");
    }
    return SchedulerHandle{std::move(sender)};
}

}  // namespace quillory
