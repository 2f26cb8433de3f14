#include "shell/speaker.hpp"

#include <algorithm>

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

namespace quillory::shell {
namespace {

// A voice's language as a BCP 47 tag: language, then its region when the voice names one.
std::string tag_of(const QLocale& locale) {
    QString tag = QLocale::languageToCode(locale.language());
    if (locale.territory() != QLocale::AnyTerritory) tag += u'-' + QLocale::territoryToCode(locale.territory());
    return tag.toStdString();
}

}  // namespace

struct Speaker::Defaults {
    QLocale locale;
    QVoice voice;
};

Speaker::Speaker() = default;
Speaker::~Speaker() = default;

QTextToSpeech* Speaker::engine() {
    if (!tried_) {
        tried_ = true;
        auto engine = std::make_unique<QTextToSpeech>();
        if (engine->state() != QTextToSpeech::Error && !engine->availableLocales().isEmpty()) {
            defaults_ = std::make_unique<Defaults>(Defaults{engine->locale(), engine->voice()});
            engine_ = std::move(engine);
        }
    }
    return engine_.get();
}

Result<std::vector<Voice>> Speaker::voices() {
    QTextToSpeech* speech = engine();
    if (speech == nullptr) return fail(speech_unavailable);
    // The engine reads the service's voices once, as it connects; so do we.
    if (voices_) return *voices_;
    // The engine lists the voices of its current language: each language in turn, then back.
    const QLocale was = speech->locale();
    const QVoice voice_was = speech->voice();
    std::vector<Voice> out;
    for (const QLocale& locale : speech->availableLocales()) {
        speech->setLocale(locale);
        for (const QVoice& voice : speech->availableVoices()) {
            out.push_back({tag_of(voice.locale()), voice.name().toStdString()});
        }
    }
    speech->setLocale(was);
    speech->setVoice(voice_was);
    voices_ = out;
    return out;
}

Result<void> Speaker::speak(const std::string& text, const Voice* voice) {
    QTextToSpeech* speech = engine();
    if (speech == nullptr) return fail(speech_unavailable);
    speech->stop();
    if (voice == nullptr) {
        // The user's own language, as the desktop says it; a session without one (the C
        // locale) gets English rather than whatever voice the engine lists first.
        QLocale wanted = QLocale::system();
        if (wanted.language() == QLocale::C || wanted.language() == QLocale::AnyLanguage) wanted = QLocale(QLocale::English);
        const QList<QLocale> offered = speech->availableLocales();
        const auto same = [&wanted](const QLocale& locale) { return locale.language() == wanted.language(); };
        const auto exact = std::find(offered.begin(), offered.end(), wanted);
        const auto close = std::find_if(offered.begin(), offered.end(), same);
        if (exact != offered.end()) {
            speech->setLocale(*exact);
        } else if (close != offered.end()) {
            speech->setLocale(*close);
        } else {
            speech->setLocale(defaults_->locale);
            speech->setVoice(defaults_->voice);
        }
    } else {
        bool found = false;
        for (const QLocale& locale : speech->availableLocales()) {
            if (tag_of(locale) != voice->language && QLocale::languageToCode(locale.language()).toStdString() !=
                                                         voice->language.substr(0, voice->language.find('-'))) {
                continue;
            }
            speech->setLocale(locale);
            for (const QVoice& candidate : speech->availableVoices()) {
                if (candidate.name().toStdString() == voice->name && tag_of(candidate.locale()) == voice->language) {
                    speech->setVoice(candidate);
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        if (!found) return fail("No voice speaks " + voice->language);
    }
    speech->say(QString::fromStdString(text));
    if (speech->state() == QTextToSpeech::Error) return fail(speech->errorString().toStdString());
    return {};
}

void Speaker::stop() {
    if (engine_) engine_->stop();
}

}  // namespace quillory::shell
