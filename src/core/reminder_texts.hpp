#pragma once

#include <cstdint>
#include <string>

namespace quillory {

// The refusal to take back a named grade that is gone or no longer its word's latest; in English
// it is also what the card's Undo then says.
inline constexpr const char* grade_already_taken_back = "That grade was already taken back";

// The words a reminder card says, in the language the program speaks. The shell gives them
// from its catalogues; without one they are English. Callable from any thread.
class ReminderTexts {
public:
    enum class Label {
        Open,              // the card's way to the word book
        Again,             // the grade for a word not recalled
        Good,              // the grade for a word recalled
        ShowMeaning,       // a quiz card's way to its meaning
        Undo,              // the confirmation's way back
        AlreadyTakenBack,  // what an Undo says once its grade is gone
    };

    ReminderTexts() = default;
    ReminderTexts(const ReminderTexts&) = delete;
    ReminderTexts& operator=(const ReminderTexts&) = delete;
    virtual ~ReminderTexts() = default;

    [[nodiscard]] virtual std::string label(Label label) const = 0;
    // The confirmation's line naming when the graded word comes back, counted in learning days
    // from `today`'s: "Next: today", "Next: tomorrow", "Next: in 3 days" up to a week ahead, then
    // the date by the language's own rules ("Next: 2025-03-14" in English). A learning day starts
    // at 04:00, so a word graded at 01:00 and due the next learning day is due "tomorrow", never
    // on a date that reads as today's.
    [[nodiscard]] virtual std::string next_due(std::int64_t due_day, std::int64_t today) const = 0;
};

// How far ahead a confirmation counts in days before it names the date.
inline constexpr std::int64_t days_counted_ahead = 7;

// The source texts, as every card said them before there were catalogues.
const ReminderTexts& english_reminder_texts();

}  // namespace quillory
