#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QLocale>
#include <QString>

class QTranslator;

namespace quillory::shell {

// The language each program speaks: one catalogue, compiled into the program, loaded at a
// time and installed in the application, so every translate() from then on is in it. English
// is the source and loads nothing. Switched on the event-loop thread; read from any thread.
// The locale of dates and numbers for the language spoken: the system's when the system speaks
// the same language (Mexico's numbers for Spanish, Austria's dates for German), else the
// language's own.
QLocale regional_locale(const QLocale& spoken, const QLocale& system);

class Translations {
public:
    Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;
    ~Translations();

    // Speaks `tag`, a supported language, or English for one without a catalogue. False when
    // it was spoken already, so callers retranslate only what changed.
    bool use(const std::string& tag);
    // The user's choice, or the system's language when null.
    bool use_chosen(const std::optional<std::string>& chosen);

    [[nodiscard]] std::string language() const;
    // Dates and numbers by the language's own rules, in the system's region when the system
    // speaks the same language.
    [[nodiscard]] QLocale locale() const;

    // The system's interface language, if we speak it.
    static std::optional<std::string> system_language();

private:
    mutable std::mutex mutex_;
    std::string language_;
    std::unique_ptr<QTranslator> translator_;
};

}  // namespace quillory::shell
