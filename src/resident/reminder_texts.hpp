#pragma once

#include "channel/translations.hpp"
#include "core/reminder_texts.hpp"

namespace quillory::shell {

// A reminder card's words from the program's catalogue, its dates by the language's rules;
// English says exactly what the core's own texts say. Any thread.
class TranslatedReminderTexts final : public ReminderTexts {
public:
    explicit TranslatedReminderTexts(const Translations& translations) : translations_(translations) {}

    [[nodiscard]] std::string label(Label label) const override;
    [[nodiscard]] std::string next_due(std::int64_t due_day, std::int64_t today) const override;

private:
    const Translations& translations_;
};

}  // namespace quillory::shell
