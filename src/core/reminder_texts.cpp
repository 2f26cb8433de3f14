/*
 * Supplies the English wording of reminder cards through one shared object without state, choosing
 * each text by label or by the distance between two day numbers.
 */
#include "core/reminder_texts.hpp"

#include <string>

#include "learning/memory_model.hpp"

namespace quillory {
namespace {

class EnglishReminderTexts final : public ReminderTexts {
public:
    [[nodiscard]] std::string label(Label label) const override {
        switch (label) {
            case Label::Open: return "Open";
            case Label::Again: return "Again";
            case Label::Good: return "Good";
            case Label::ShowMeaning: return "Show Meaning";
            case Label::Undo: return "Undo";
            case Label::AlreadyTakenBack: return grade_already_taken_back;
        }
        return {};
    }
    [[nodiscard]] std::string next_due(std::int64_t due_day, std::int64_t today) const override {
        const std::int64_t ahead = due_day - today;
        // An overdue word, with a negative distance, also reads as today.
        if (ahead <= 0) return "Next: today";
        if (ahead == 1) return "Next: tomorrow";
        // With today 100, day 107 reads "in 7 days" and day 108 is written as a date.
        if (ahead <= days_counted_ahead) return "Next: in " + std::to_string(ahead) + " days";
        return std::string("Next: ") + learning::civil_text(due_day).data();
    }
};

}  // namespace

const ReminderTexts& english_reminder_texts() {
    // Built once on first use, even when threads race for it.
    static const EnglishReminderTexts english;
    return english;
}

}  // namespace quillory
