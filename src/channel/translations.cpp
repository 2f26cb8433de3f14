#include "channel/translations.hpp"

#include <QCoreApplication>
#include <QTranslator>

#include "core/languages.hpp"
#include "platform/ui_languages.hpp"

namespace quillory::shell {
namespace {

// The catalogue's resource: "pt-BR" is quillory_pt_BR.qm.
QString catalogue(const std::string& tag) {
    return QStringLiteral(":/i18n/quillory_%1.qm").arg(QString::fromStdString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
}

}  // namespace

Translations::Translations() : language_(source_language) {}

Translations::~Translations() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

bool Translations::use(const std::string& tag) {
    // The language spoken now needs no catalogue read again: the same choice saved twice, or
    // the system's language at start-up and then as the stored preference.
    if (language() == tag) return false;
    std::unique_ptr<QTranslator> loaded;
    if (tag != source_language && is_supported_language(tag)) {
        loaded = std::make_unique<QTranslator>();
        if (!loaded->load(catalogue(tag))) loaded.reset();
    }
    const std::string spoken = loaded ? tag : std::string(source_language);
    {
        const std::lock_guard lock(mutex_);
        if (spoken == language_) return false;
    }
    // The new catalogue goes in before the old comes out, so no text is read in English between.
    if (loaded) QCoreApplication::installTranslator(loaded.get());
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    translator_ = std::move(loaded);
    const std::lock_guard lock(mutex_);
    language_ = spoken;
    return true;
}

bool Translations::use_chosen(const std::optional<std::string>& chosen) {
    return use(effective_language(chosen, system_language()));
}

std::string Translations::language() const {
    const std::lock_guard lock(mutex_);
    return language_;
}

QLocale regional_locale(const QLocale& spoken, const QLocale& system) {
    return system.language() == spoken.language() ? system : spoken;
}

QLocale Translations::locale() const {
    return regional_locale(QLocale(QString::fromStdString(language())), QLocale::system());
}

std::optional<std::string> Translations::system_language() {
    return first_supported_language(platform::preferred_ui_languages());
}

}  // namespace quillory::shell
