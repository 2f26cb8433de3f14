/*
 * Puts a word on a notification card, stores the grade its buttons give and offers to take that
 * grade back. A quiz card leads to the full card, a grade there leads to a confirmation, and an
 * undo from the confirmation leads back to the full card. Each step runs in the answer callback of
 * the card before it, with its own copy of the word. Grading and undoing hold the store's lock
 * only for the database work, and pages are told after it is released.
 */
#include "scheduler/review.hpp"

#include <string>

#include "core/json_writer.hpp"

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

// Copied into every card's callback: the shared pointer keeps the store and clock alive until the
// last callback is gone.
struct Shown {
    std::shared_ptr<const ReviewReminders> reminders;
    Word word;
    WordLink link;
};

// Declared ahead because the confirmation and the full card lead to each other.
void show_full(const Shown& shown);

using Label = ReminderTexts::Label;

void show_confirmation(const Shown& shown, learning::Grade grade, const db::Graded& graded) {
    const ReminderTexts& texts = shown.reminders->desktop->reminder_texts();
    const std::string label = texts.label(grade == learning::Grade::Again ? Label::Again : Label::Good);
    Card card{shown.word.word, label + "\n" + texts.next_due(graded.memory.due_day), {{undo_key, texts.label(Label::Undo)}}};
    // Ties the button to this log entry; an undo without a name would take back the latest grade,
    // perhaps another word's.
    const db::GradeRef named{graded.log_id, shown.word.id};
    static_cast<void>(shown.reminders->desktop->show_card(card, [shown, named](const std::string&) {
        // Only this grade, and only while its word was not graded again after it.
        auto undone = undo_and_tell(*shown.reminders->db, *shown.reminders->desktop, named);
        if (undone && *undone) {
            show_full(shown);
        } else if (!undone && undone.error() == db::grade_already_taken_back) {
            // Asked for again, as the callback runs after the reference above has gone out of
            // scope.
            const std::string said = shown.reminders->desktop->reminder_texts().label(Label::AlreadyTakenBack);
            Card notice{shown.word.word, said, {}};
            static_cast<void>(shown.reminders->desktop->show_card(notice, [](const std::string&) {}));
        }
    }));
}

void show_full(const Shown& shown) {
    const ReminderTexts& texts = shown.reminders->desktop->reminder_texts();
    Card card{shown.word.word, reminder_body(shown.word),
              {{open_key, texts.label(Label::Open)}, {again_key, texts.label(Label::Again)},
               {good_key, texts.label(Label::Good)}}};
    static_cast<void>(shown.reminders->desktop->show_card(card, [shown](const std::string& key) {
        const ReviewReminders& reminders = *shown.reminders;
        if (key == open_key) {
            reminders.desktop->open_word(shown.link);
            return;
        }
        // Any key that is neither open nor a grade ends here, with nothing stored.
        const auto grade = learning::parse_grade(key);
        if (!grade) return;
        // The day is read when the answer comes: a card shown on day 10 and answered on day 11 is
        // graded on day 11.
        auto graded = grade_and_tell(*reminders.db, *reminders.desktop, reminders.clock, shown.word.id, *grade);
        // A word deleted meanwhile has nothing to confirm; its card is simply answered.
        if (graded) show_confirmation(shown, *grade, *graded);
    }));
}

}  // namespace

Result<db::Graded> grade_and_tell(DbState& db, Desktop& desktop, const learning::LocalClock& clock,
                                  std::int64_t word_id, learning::Grade grade) {
    // The lambda's end releases the lock, so the event below goes out without it.
    auto graded = [&]() -> Result<db::Graded> {
        auto connection = db.lock();  // a poisoned lock answers its text
        if (!connection) return std::move(connection).take_error();
        return db::grade_word(**connection, word_id, grade, clock.today());
    }();
    if (graded) tell_graded(desktop, word_id, graded->memory.due_day);
    return graded;
}

Result<std::optional<std::int64_t>> undo_and_tell(DbState& db, Desktop& desktop, std::optional<db::GradeRef> named) {
    // The memory left behind is read under the same hold as the undo, for the event.
    std::optional<std::int64_t> due_day;
    auto undone = [&]() -> Result<std::optional<std::int64_t>> {
        auto connection = db.lock();  // a poisoned lock answers its text
        if (!connection) return std::move(connection).take_error();
        auto word = db::undo_grade(**connection, named);
        if (word && *word) {
            // With no memory left to read, due_day stays empty and the event carries null.
            if (auto memory = db::word_memory(**connection, **word); memory && *memory) due_day = (*memory)->due_day;
        }
        return word;
    }();
    // An empty result without an error means nothing was taken back, so no page is told.
    if (undone && *undone) tell_graded(desktop, **undone, due_day);
    return undone;
}

void show_review(const std::shared_ptr<const ReviewReminders>& reminders, const Word& word, const WordLink& link,
                 bool quiz) {
    Shown shown{reminders, word, link};
    if (!quiz) {
        show_full(shown);
        return;
    }
    // The body leaves out the meaning, which would give the answer away.
    Card card{word.word, "[" + word.topic + "]", {{show_key, reminders->desktop->reminder_texts().label(Label::ShowMeaning)}}};
    static_cast<void>(reminders->desktop->show_card(card, [shown](const std::string&) { show_full(shown); }));
}

}  // namespace quillory
