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

// A voice as the core knows it, and what the engine needs to choose it again.
struct Listed {
    Voice voice;
    QLocale locale;
    QVoice engine_voice;
};

}  // namespace

struct Speaker::Engine {
    QTextToSpeech speech;
    // The engine reads the service's voices once, as it connects; so do we. It lists those of
    // its current language only: each language in turn.
    std::vector<Listed> listed;
    // What the engine chose itself, for a language no voice speaks.
    const QLocale first_locale = speech.locale();
    const QVoice first_voice = speech.voice();

    Engine() {
        for (const QLocale& locale : speech.availableLocales()) {
            speech.setLocale(locale);
            for (const QVoice& voice : speech.availableVoices()) {
                listed.push_back({{tag_of(voice.locale()), voice.name().toStdString()}, locale, voice});
            }
        }
        speech.setLocale(first_locale);
        speech.setVoice(first_voice);
    }
};

Speaker::Speaker() = default;
Speaker::~Speaker() = default;

Speaker::Engine* Speaker::engine() {
    if (!tried_) {
        tried_ = true;
        auto made = std::make_unique<Engine>();
        if (made->speech.state() != QTextToSpeech::Error && !made->listed.empty()) engine_ = std::move(made);
    }
    return engine_.get();
}

Result<std::vector<Voice>> Speaker::voices() {
    Engine* engine = this->engine();
    if (engine == nullptr) return fail(speech_unavailable);
    std::vector<Voice> out;
    out.reserve(engine->listed.size());
    for (const Listed& listed : engine->listed) out.push_back(listed.voice);
    return out;
}

Result<void> Speaker::speak(const std::string& text, const Voice* voice) {
    Engine* engine = this->engine();
    if (engine == nullptr) return fail(speech_unavailable);
    QTextToSpeech& speech = engine->speech;
    speech.stop();
    const auto& listed = engine->listed;
    if (voice == nullptr) {
        // The user's own language, as the desktop says it; a session without one (the C
        // locale) gets English rather than whatever voice the engine lists first. A language
        // no voice speaks gets the engine's own first choice.
        QLocale wanted = QLocale::system();
        if (wanted.language() == QLocale::C || wanted.language() == QLocale::AnyLanguage) wanted = QLocale(QLocale::English);
        auto found = std::find_if(listed.begin(), listed.end(), [&](const Listed& l) { return l.locale == wanted; });
        if (found == listed.end()) {
            found = std::find_if(listed.begin(), listed.end(),
                                 [&](const Listed& l) { return l.locale.language() == wanted.language(); });
        }
        if (found != listed.end()) {
            speech.setLocale(found->locale);
        } else {
            speech.setLocale(engine->first_locale);
            speech.setVoice(engine->first_voice);
        }
    } else {
        const auto found = std::find_if(listed.begin(), listed.end(), [voice](const Listed& l) {
            return l.voice.language == voice->language && l.voice.name == voice->name;
        });
        if (found == listed.end()) return fail("No voice speaks " + voice->language);
        speech.setLocale(found->locale);
        speech.setVoice(found->engine_voice);
    }
    speech.say(QString::fromStdString(text));
    if (speech.state() == QTextToSpeech::Error) return fail(speech.errorString().toStdString());
    return {};
}

void Speaker::stop() {
    if (engine_) engine_->speech.stop();
}

}  // namespace quillory::shell
