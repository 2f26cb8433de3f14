#include "scheduler/review.hpp"

#include <atomic>
#include <string>

#include "core/json_writer.hpp"
#include "db/relearning.hpp"

namespace quillory {
namespace {

// The grade keys go to learning::parse_grade unchanged, so their text must stay what it accepts.
const std::string again_key = "again";
const std::string good_key = "good";
const std::string open_key = "default";
const std::string show_key = "show";
const std::string undo_key = "undo";

// {"id": n, "due": "YYYY-MM-DD"}, due null for a word left new.
void tell_graded(Desktop& desktop, std::int64_t word_id, std::optional<std::int64_t> due_day) {
    JsonWriter out;
    out.raw(R"({"id":)");
    out.integer(word_id);
    out.raw(R"(,"due":)");
    if (due_day) {
        out.string(learning::civil_text(*due_day).data());
    } else {
        out.raw("null");
    }
    out.raw("}");
    desktop.emit_event("word-graded", std::move(out).take());
}

std::string reminder_body(const Word& word) { return word.meaning + "\n[" + word.topic + "]"; }

using OnAction = std::function<void(const std::string&)>;
using Duration = std::chrono::steady_clock::duration;

struct Shown {
    std::shared_ptr<const ReviewReminders> reminders;
    Word word;
    WordLink link;
    Duration lasting{};
};

Duration steady_now(const ReviewReminders& reminders) {
    return reminders.steady_now ? reminders.steady_now() : std::chrono::steady_clock::now().time_since_epoch();
}

// On a notification, or in the program's own window where no notification could be shown.
Result<void> present(const Shown& shown, const Card& card, const OnAction& on_action) {
    Desktop& desktop = *shown.reminders->desktop;
    auto sent = desktop.show_card(card, on_action);
    if (!sent) desktop.show_reminder_window(card, on_action, shown.lasting);
    return sent;
}

Result<void> show_full(const Shown& shown);

using Label = ReminderTexts::Label;

void open_word_of(const Shown& shown) { shown.reminders->desktop->open_word(shown.link); }

// The confirmation of one grade, with the word's way to the word book first: a server that lays
// buttons out in order puts Undo elsewhere than the grade just pressed.
void confirm(const Shown& shown, const Card& card, const db::GradeRef& named) {
    const auto shown_at = std::make_shared<std::atomic<Duration::rep>>(steady_now(*shown.reminders).count());
    const OnAction on_action = [shown, card, named, shown_at](const std::string& key) {
        const ReviewReminders& reminders = *shown.reminders;
        if (steady_now(reminders) - Duration(shown_at->load()) < confirmation_guard) {
            // Not meant for the confirmation; the server may have closed it for the click, so it
            // comes again with its way back.
            confirm(shown, card, named);
            return;
        }
        if (key == open_key) {
            open_word_of(shown);
            return;
        }
        // Only this grade, and only while its word was not graded again after it.
        auto undone = undo_and_tell(*reminders.db, *reminders.desktop, reminders.clock, named);
        if (undone && *undone) {
            static_cast<void>(show_full(shown));
        } else if (!undone && undone.error() == db::grade_already_taken_back) {
            const std::string said = reminders.desktop->reminder_texts().label(Label::AlreadyTakenBack);
            static_cast<void>(present(shown, Card{shown.word.word, said, {}}, [](const std::string&) {}));
        }
    };
    static_cast<void>(present(shown, card, on_action));
    // From when it is there to be seen: the guard covers the whole second after it appeared.
    shown_at->store(steady_now(*shown.reminders).count());
}

void show_confirmation(const Shown& shown, learning::Grade grade, const db::Graded& graded, std::int64_t today) {
    const ReminderTexts& texts = shown.reminders->desktop->reminder_texts();
    const std::string label = texts.label(grade == learning::Grade::Again ? Label::Again : Label::Good);
    const Card card{shown.word.word, label + "\n" + texts.next_due(graded.memory.due_day, today),
                    {{open_key, texts.label(Label::Open)}, {undo_key, texts.label(Label::Undo)}}};
    confirm(shown, card, db::GradeRef{graded.log_id, shown.word.id});
}

Result<void> show_full(const Shown& shown) {
    const ReminderTexts& texts = shown.reminders->desktop->reminder_texts();
    const Card card{shown.word.word, reminder_body(shown.word),
                    {{open_key, texts.label(Label::Open)}, {again_key, texts.label(Label::Again)},
                     {good_key, texts.label(Label::Good)}}};
    return present(shown, card, [shown](const std::string& key) {
        const ReviewReminders& reminders = *shown.reminders;
        if (key == open_key) {
            open_word_of(shown);
            return;
        }
        const auto grade = learning::parse_grade(key);
        if (!grade) return;
        const std::int64_t today = reminders.clock.today();
        auto graded = grade_and_tell(*reminders.db, *reminders.desktop, reminders.clock, shown.word.id, *grade,
                                     [&reminders] { reminders.steps_changed.send(); });
        // A word deleted meanwhile has nothing to confirm; its card is simply answered.
        if (graded) show_confirmation(shown, *grade, *graded, today);
    });
}

}  // namespace

Result<db::Graded> grade_and_tell(DbState& db, Desktop& desktop, const learning::LocalClock& clock,
                                  std::int64_t word_id, learning::Grade grade,
                                  const std::function<void()>& steps_changed) {
    bool moved = false;
    auto graded = [&]() -> Result<db::Graded> {
        auto connection = db.lock();  // a poisoned lock answers its text
        if (!connection) return std::move(connection).take_error();
        const learning::LocalMoment now = clock.now();
        auto made = db::grade_word(**connection, word_id, grade, learning::learning_day(now));
        if (!made) return made;
        // The grade stands either way: a step not kept only means the word waits for its day.
        const auto relearned = db::relearn_after_grade(**connection, word_id, grade, now);
        moved = relearned && *relearned;
        return made;
    }();
    if (graded) tell_graded(desktop, word_id, graded->memory.due_day);
    if (moved && steps_changed) steps_changed();
    return graded;
}

Result<std::optional<std::int64_t>> undo_and_tell(DbState& db, Desktop& desktop, const learning::LocalClock& clock,
                                                  std::optional<db::GradeRef> named) {
    // The memory left behind is read under the same hold as the undo, for the event.
    std::optional<std::int64_t> due_day;
    auto undone = [&]() -> Result<std::optional<std::int64_t>> {
        auto connection = db.lock();  // a poisoned lock answers its text
        if (!connection) return std::move(connection).take_error();
        auto word = db::undo_grade(**connection, named);
        if (word && *word) {
            const learning::LocalMoment now = clock.now();
            static_cast<void>(db::relearn_after_undo(**connection, **word, learning::learning_day(now), now));
            if (auto memory = db::word_memory(**connection, **word); memory && *memory) due_day = (*memory)->due_day;
        }
        return word;
    }();
    if (undone && *undone) tell_graded(desktop, **undone, due_day);
    return undone;
}

Result<void> show_review(const std::shared_ptr<const ReviewReminders>& reminders, const Word& word, const WordLink& link,
                         bool quiz, std::chrono::steady_clock::duration lasting) {
    const Shown shown{reminders, word, link, lasting};
    if (!quiz) return show_full(shown);
    const Card card{word.word, "[" + word.topic + "]",
                    {{show_key, reminders->desktop->reminder_texts().label(Label::ShowMeaning)}}};
    return present(shown, card, [shown](const std::string&) { static_cast<void>(show_full(shown)); });
}

}  // namespace quillory
