#include "scheduler/scheduler.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "db/learning.hpp"
#include "db/relearning.hpp"
#include "db/reviews.hpp"
#include "db/speech.hpp"
#include "learning/quiet_hours.hpp"
#include "platform/local_time.hpp"
#include "scheduler/review.hpp"
#include "speech/voices.hpp"

namespace quillory {
namespace {

constexpr const char* draw_statement =
    "SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at\n"
    "FROM words w\n"
    "JOIN topics t ON w.topic = t.topic\n"
    "WHERE t.is_active = 1\n"
    "ORDER BY RANDOM()\n"
    "LIMIT 1";

// The same draw leaving out the words the learner marked as known; used only while there are
// any, so without them the draw is exactly the one above.
constexpr const char* draw_unknown_statement =
    "SELECT w.id, w.word, w.meaning, w.topic, w.times_shown, w.last_shown, w.created_at\n"
    "FROM words w\n"
    "JOIN topics t ON w.topic = t.topic\n"
    "WHERE t.is_active = 1\n"
    "AND w.id NOT IN (SELECT word_id FROM known_words)\n"
    "ORDER BY RANDOM()\n"
    "LIMIT 1";

constexpr const char* count_statement =
    "UPDATE words SET times_shown = times_shown + 1, last_shown = CURRENT_TIMESTAMP WHERE id = ?1";

// When the settings row is missing or unreadable the scheduler carries on as if reminders were
// on, with an hour between words. A store another program holds is no such case: it is tried
// again until it answers.
constexpr std::int64_t fallback_minutes = 60;

// Nothing when there is no word to show, or when drawing failed.
std::optional<Word> draw_word(db::Connection& connection) {
    const auto any_known = db::any_known_words(connection);
    if (!any_known) return std::nullopt;
    auto statement = connection.cached(*any_known ? draw_unknown_statement : draw_statement);
    if (!statement) return std::nullopt;
    auto step = (*statement)->step();
    if (!step || *step == db::Step::Done) return std::nullopt;
    auto word = db::read_word(**statement);
    if (!word) return std::nullopt;
    return std::move(*word);
}

// The spaced draw: a word graded Again whose step has come first, then the day's due words;
// nothing when there is no word to show, or when drawing failed.
std::optional<Word> draw_review(db::Connection& connection, const learning::LocalMoment& now) {
    if (auto again = db::due_relearning_word(connection, now); again && *again) return std::move(**again);
    auto word = db::draw_review_word(connection, learning::learning_day(now));
    return word ? std::move(*word) : std::nullopt;
}

// Counted and logged together or not at all, so the progress page never shows a reminder the
// word's count does not have; only once the notification service took the reminder, so a
// reminder nobody could see is never counted. A failure here is not reported (Shown); Gone when
// the count changed no row (the word went meanwhile), and then nothing is logged either; Busy
// when another program holds the file, and the count is tried again.
enum class Counted { Shown, Gone, Busy };

Counted count_shown(db::Connection& connection, const Word& word) {
    auto transaction = db::Transaction::begin(connection);
    if (!transaction) return connection.busy() ? Counted::Busy : Counted::Shown;
    auto statement = connection.cached(count_statement);
    if (!statement || !(*statement)->bind(1, word.id) || !db::run_to_end(**statement)) return Counted::Shown;
    if (connection.changes() == 0) return Counted::Gone;
    if (!db::log_shown(connection, word.id, word.topic)) return Counted::Shown;
    static_cast<void>(transaction->commit());
    return Counted::Shown;
}

std::string reminder_text(const Word& word) { return word.meaning + "\n[" + word.topic + "]"; }

// Where a click on the reminder leads: its topic as it is now, or id 0, which no topic has,
// when the topic went meanwhile or cannot be read.
WordLink link_to(db::Connection& connection, const Word& word) {
    const auto topic = db::topic_id_of(connection, word.topic);
    return {topic && *topic ? **topic : 0, word.id};
}

// What the cycle reads of the preferences: quiet hours (none when off) and how reminders review.
struct ReminderPreferences {
    std::optional<learning::QuietHours> quiet;
    bool spaced = false;
    bool quiz = false;
    bool speak = false;
};

// The quiet hours as stored; none when they are off or cannot be read.
std::optional<learning::QuietHours> quiet_hours_of(const Result<db::Preferences>& preferences) {
    if (!preferences || !preferences->quiet_start || !preferences->quiet_end) return std::nullopt;
    const auto start = learning::parse_clock(*preferences->quiet_start);
    const auto end = learning::parse_clock(*preferences->quiet_end);
    if (!start || !end) return std::nullopt;
    return learning::QuietHours{*start, *end};
}

// Preferences that cannot be read leave reminders as they were before spaced repetition.
ReminderPreferences reminder_preferences_of(const Result<db::Preferences>& preferences) {
    if (!preferences) return {};
    return {quiet_hours_of(preferences), preferences->spaced, preferences->quiz, preferences->speak_reminders};
}

// What a cycle reads before it waits. `busy`: another program held the file, so neither is
// what is stored; the loop tries again rather than acting on defaults or the fallback interval.
struct Stored {
    Result<Settings> settings = fail("not read");
    ReminderPreferences preferences;
    // With spaced repetition on, the local minute the next word graded Again comes back.
    std::optional<std::int64_t> relearning_minute;
    bool busy = false;
};

Stored read_stored(db::Connection& connection) {
    Stored stored;
    stored.settings = db::read_settings(connection);
    if (!stored.settings && connection.busy()) {
        stored.busy = true;
        return stored;
    }
    const auto preferences = db::read_preferences(connection);
    stored.busy = !preferences && connection.busy();
    stored.preferences = reminder_preferences_of(preferences);
    if (stored.preferences.spaced) {
        if (auto next = db::next_relearning_minute(connection); next) stored.relearning_minute = *next;
    }
    return stored;
}

class ReminderLoop {
public:
    ReminderLoop(std::shared_ptr<Desktop> desktop, std::shared_ptr<DbState> db, WakeReceiver receiver,
                 SchedulerOptions options)
        : desktop_(std::move(desktop)),
          db_(std::move(db)),
          receiver_(std::move(receiver)),
          options_(std::move(options)),
          reviews_(std::make_shared<ReviewReminders>(
              ReviewReminders{desktop_.get(), db_,
                              learning::LocalClock{options_.local_now ? options_.local_now : platform::local_moment_now},
                              options_.steady_now, receiver_.nudge()})) {}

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

    WakeEvent wait_for(std::chrono::steady_clock::duration limit) {
        return options_.wait_for ? options_.wait_for(receiver_, limit) : receiver_.receive_for(limit);
    }

    std::chrono::seconds time_of_day() const {
        return options_.time_of_day ? options_.time_of_day() : platform::local_time_of_day();
    }

    // How long the quiet hours still run now; nothing outside them.
    std::optional<std::chrono::seconds> quiet_left(const std::optional<learning::QuietHours>& quiet) const {
        if (!quiet) return std::nullopt;
        return learning::quiet_time_left(*quiet, time_of_day());
    }

    // One cycle; false when the thread must end.
    bool cycle() {
        enter(SchedulerState::ReadingSettings);
        // The settings and the quiet hours under one hold of the lock.
        const auto stored = with_db(read_stored);
        if (!stored) return false;
        if (stored->busy) return back_off() != WakeEvent::Closed;
        busy_failures_ = 0;
        const auto& settings = stored->settings;
        const auto& preferences = stored->preferences;
        const auto& quiet = preferences.quiet;

        WakeEvent event = WakeEvent::Woken;
        std::chrono::steady_clock::duration lasting{};
        if (settings && !settings->is_active) {
            enter(SchedulerState::Idle);
            event = receiver_.receive();
        } else if (const auto left = quiet_left(quiet)) {
            // Asleep until the quiet hours end; then a full interval as after any start. The wait
            // is a minute at a time, each reading the clock again: the steady clock stops while
            // the machine sleeps and knows nothing of summer time, the local time of day does.
            enter(SchedulerState::Quiet);
            const auto until_end =
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(options_.minute * left->count() / 60);
            event = wait_for(std::min(until_end, options_.minute));
            return event != WakeEvent::Closed;
        } else {
            const bool fallback = !settings;
            enter(fallback ? SchedulerState::CountingDownFallback : SchedulerState::CountingDown);
            auto wait = reminder_wait(fallback ? fallback_minutes : settings->interval_minutes, options_.minute);
            // A reminder in the program's own window stays until the next one is due.
            lasting = wait.value_or(std::chrono::steady_clock::duration::max());
            // A word graded Again comes back after its step, before the interval is up.
            if (stored->relearning_minute) {
                const std::int64_t minutes =
                    std::max<std::int64_t>(*stored->relearning_minute - db::local_minute(reviews_->clock.now()), 0);
                const auto step = options_.minute * minutes;
                if (!wait || step < *wait) wait = step;
            }
            event = wait ? wait_for(*wait) : receiver_.receive();
        }
        if (event == WakeEvent::Closed) return false;
        if (event == WakeEvent::Woken) return true;
        // The countdown ran into the quiet hours: nothing now, the next cycle sleeps them out.
        if (quiet_left(quiet)) return true;

        const learning::LocalMoment now = reviews_->clock.now();
        const bool spaced = preferences.spaced;  // named again: Clang 14 cannot capture a binding
        // Drawn and linked under one hold of the lock, so a word deleted meanwhile is not shown.
        const bool speak = preferences.speak;
        struct Drawn {
            Word word;
            WordLink link;
            std::optional<std::string> language;  // the topic's, when the word is read aloud
        };
        struct Draw {
            std::optional<Drawn> drawn;
            bool busy = false;
        };
        // The reminder that is due stays due while another program holds the file: the draw is
        // tried again until the store answers, not put off by a whole interval.
        std::optional<Draw> draw;
        for (;;) {
            enter(SchedulerState::Drawing);
            draw = with_db([&](db::Connection& c) -> Draw {
                auto word = spaced ? draw_review(c, now) : draw_word(c);
                if (!word) return {std::nullopt, c.busy()};
                std::optional<std::string> language;
                if (speak) {
                    auto read = db::language_of_topic(c, word->topic);
                    if (read) language = std::move(*read);
                }
                return {Drawn{*word, link_to(c, *word), std::move(language)}, false};
            });
            if (!draw) return false;
            if (!draw->busy) break;
            const WakeEvent retry = back_off();
            if (retry == WakeEvent::Closed) return false;
            // A save starts the cycle over with what it saved; the quiet hours put the word off.
            if (retry == WakeEvent::Woken || quiet_left(quiet)) return true;
        }
        busy_failures_ = 0;
        const auto& drawn = draw->drawn;
        if (!drawn) return true;
        const Word& word = drawn->word;
        const WordLink& link = drawn->link;
        enter(SchedulerState::Showing);
        // Graded on the notification where it can carry the buttons, else in the window; with no
        // notification service at all, graded in the program's own window.
        Result<void> shown = fail("not shown");
        if (spaced && desktop_->notifications_have_actions()) {
            shown = show_review(reviews_, word, link, preferences.quiz, lasting);
        } else if (spaced) {
            shown = desktop_->show_word_notification(word.word, reminder_text(word), link);
            if (!shown) static_cast<void>(show_review(reviews_, word, link, preferences.quiz, lasting));
        } else {
            shown = show_word(*desktop_, word, link, lasting);
        }
        // A word in relearning not graded from this reminder comes back after its step again,
        // shown or not: a reminder that could not be seen is not tried again at once.
        if (spaced) static_cast<void>(with_db([&](db::Connection& c) { return db::relearning_shown(c, word.id, now); }));
        if (shown && !count(word)) return false;
        // Read aloud as it appears, off this thread: a speech service that is slow or gone never
        // holds up the next reminder.
        if (speak) {
            desktop_->spawn(Work::Speech, [desktop = desktop_, text = word.word, language = drawn->language] {
                // The reminder shows either way: a word that cannot be said is left unsaid.
                static_cast<void>(speech::say(*desktop, text, language));
            });
        }
        return true;
    }

    // Counts the word the notification service took; false when the thread must end. A store
    // another program holds is waited for, through wake-ups too: the reminder was seen.
    bool count(const Word& word) {
        for (;;) {
            const auto counted = with_db([&](db::Connection& c) { return count_shown(c, word); });
            if (!counted) return false;
            if (*counted != Counted::Busy) {
                busy_failures_ = 0;
                return true;
            }
            if (back_off() == WakeEvent::Closed) return false;
        }
    }

    // Waits before the next try at a store another program holds, longer for each try in a row
    // that met it busy; a wake-up ends the wait as any other.
    WakeEvent back_off() {
        ++busy_failures_;
        enter(SchedulerState::StoreBusy);
        return wait_for(busy_retry_wait(busy_failures_, options_.minute));
    }

    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<DbState> db_;
    WakeReceiver receiver_;
    int busy_failures_ = 0;
    SchedulerOptions options_;
    std::shared_ptr<const ReviewReminders> reviews_;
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

std::chrono::steady_clock::duration busy_retry_wait(int failures, std::chrono::steady_clock::duration minute) {
    const auto first = minute / 60;
    const auto most = minute / 4;
    auto wait = first;
    for (int i = 1; i < failures && wait < most; ++i) wait *= 2;
    return std::min(wait, most);
}

Result<void> show_word(Desktop& desktop, const Word& word, const WordLink& link,
                       std::chrono::steady_clock::duration lasting) {
    const std::string body = reminder_text(word);
    auto shown = desktop.show_word_notification(word.word, body, link);
    if (!shown) {
        Card card{word.word, body, {{"default", desktop.reminder_texts().label(ReminderTexts::Label::Open)}}};
        desktop.show_reminder_window(card, [&desktop, link](const std::string&) { desktop.open_word(link); }, lasting);
    }
    return shown;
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
