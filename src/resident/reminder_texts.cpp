#include "resident/reminder_texts.hpp"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "core/languages.hpp"
#include "learning/memory_model.hpp"

namespace quillory::shell {
namespace {

std::string text(const QString& translated) { return translated.toStdString(); }

// Numbers in Latin digits in every language, as the pages and the catalogues write them: an
// Arabic date too, which Qt would write in Arabic-Indic digits.
QString latin_digits(const QString& text, const QLocale& locale) {
    const auto zero = locale.zeroDigit().toUcs4();
    if (zero.isEmpty() || zero.front() == U'0') return text;
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (c >= zero.front() && c <= zero.front() + 9) {
            out += QChar(static_cast<char16_t>(u'0' + (c - zero.front())));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

}  // namespace

std::string TranslatedReminderTexts::label(Label label) const {
    switch (label) {
        //: A reminder's button: opens the word in the word book.
        case Label::Open: return text(QCoreApplication::translate("Reminder", "Open"));
        //: A reminder's grade: the word was not recalled; it comes back soon.
        case Label::Again: return text(QCoreApplication::translate("Reminder", "Again"));
        //: A reminder's grade: the word was recalled.
        case Label::Good: return text(QCoreApplication::translate("Reminder", "Good"));
        //: A quiz reminder's button: shows the word's meaning.
        case Label::ShowMeaning: return text(QCoreApplication::translate("Reminder", "Show Meaning"));
        //: The confirmation's button: takes the grade back.
        case Label::Undo: return text(QCoreApplication::translate("Reminder", "Undo"));
        //: What Undo says once its grade was taken back another way.
        case Label::AlreadyTakenBack: return text(QCoreApplication::translate("Reminder", "That grade was already taken back"));
    }
    return {};
}

std::string TranslatedReminderTexts::next_due(std::int64_t due_day, std::int64_t today) const {
    // English says what the core says.
    if (translations_.language() == source_language) return english_reminder_texts().next_due(due_day, today);
    const std::int64_t ahead = due_day - today;
    QString when;
    if (ahead <= 0) {
        //: The confirmation names when the graded word is due again: still today.
        when = QCoreApplication::translate("Reminder", "today");
    } else if (ahead == 1) {
        //: The confirmation names when the graded word is due again: tomorrow (the next learning day).
        when = QCoreApplication::translate("Reminder", "tomorrow");
    } else if (ahead <= days_counted_ahead) {
        const int days = static_cast<int>(ahead);
        //: The confirmation names when the graded word is due again: in %n days (2 to 7).
        when = QCoreApplication::translate("Reminder", "in %n days", nullptr, days);
    } else {
        const QLocale locale = translations_.locale();
        // The language's short date with the year in full: a card may name a day years ahead.
        QString format = locale.dateFormat(QLocale::ShortFormat);
        if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        // Day and month in two digits, as the pages write the same day ("05.01.2027", not "5.01.2027").
        format.replace(QRegularExpression(QStringLiteral("(?<![dM])([dM])(?![dM])")), QStringLiteral("\\1\\1"));
        const std::string iso = learning::civil_text(due_day).data();
        when = latin_digits(locale.toString(QDate::fromString(QString::fromStdString(iso), Qt::ISODate), format), locale);
    }
    //: The confirmation's second line: when the graded word is due again; %1 is "today", "tomorrow", "in 3 days" or the date.
    return text(QCoreApplication::translate("Reminder", "Next: %1").arg(when));
}

}  // namespace quillory::shell
