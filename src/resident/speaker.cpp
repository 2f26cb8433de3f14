#include "resident/speaker.hpp"

#include <algorithm>

#include <QDeadlineTimer>
#include <QLocale>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

namespace quillory::shell {
namespace {

// How long the end of the program waits for the speech engine: its library closes the
// service's connection in a moment, unless the service has stopped answering.
constexpr int shut_down_ms = 500;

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

class QtEngine final : public speech::Engine {
public:
    QtEngine() {
        for (const QLocale& locale : speech_.availableLocales()) {
            speech_.setLocale(locale);
            for (const QVoice& voice : speech_.availableVoices()) {
                listed_.push_back({{tag_of(voice.locale()), voice.name().toStdString()}, locale, voice});
            }
        }
        speech_.setLocale(first_locale_);
        speech_.setVoice(first_voice_);
    }

    [[nodiscard]] bool usable() const { return speech_.state() != QTextToSpeech::Error && !listed_.empty(); }

    [[nodiscard]] std::vector<Voice> voices() const override {
        std::vector<Voice> out;
        out.reserve(listed_.size());
        for (const Listed& listed : listed_) out.push_back(listed.voice);
        return out;
    }

    Result<void> say(const std::string& text, const Voice* voice) override {
        speech_.stop();
        if (voice == nullptr) {
            // The user's own language, as the desktop says it; a session without one (the C
            // locale) gets English rather than whatever voice the engine lists first. A
            // language no voice speaks gets the engine's own first choice.
            QLocale wanted = QLocale::system();
            if (wanted.language() == QLocale::C || wanted.language() == QLocale::AnyLanguage) {
                wanted = QLocale(QLocale::English);
            }
            auto found = std::find_if(listed_.begin(), listed_.end(), [&](const Listed& l) { return l.locale == wanted; });
            if (found == listed_.end()) {
                found = std::find_if(listed_.begin(), listed_.end(),
                                     [&](const Listed& l) { return l.locale.language() == wanted.language(); });
            }
            if (found != listed_.end()) {
                speech_.setLocale(found->locale);
            } else {
                speech_.setLocale(first_locale_);
                speech_.setVoice(first_voice_);
            }
        } else {
            const auto found = std::find_if(listed_.begin(), listed_.end(), [voice](const Listed& l) {
                return l.voice.language == voice->language && l.voice.name == voice->name;
            });
            if (found == listed_.end()) return fail("No voice speaks " + voice->language);
            speech_.setLocale(found->locale);
            speech_.setVoice(found->engine_voice);
        }
        speech_.say(QString::fromStdString(text));
        if (speech_.state() == QTextToSpeech::Error) return fail(speech_.errorString().toStdString());
        return {};
    }

    void stop() override { speech_.stop(); }

private:
    QTextToSpeech speech_;
    // The engine reads the service's voices once, as it connects; so do we. It lists those of
    // its current language only: each language in turn.
    std::vector<Listed> listed_;
    // What the engine chose itself, for a language no voice speaks.
    const QLocale first_locale_ = speech_.locale();
    const QVoice first_voice_ = speech_.voice();
};

}  // namespace

Speaker::Speaker(std::chrono::steady_clock::duration retry_after, std::function<void(const std::vector<Voice>&)> on_known)
    : thread_(std::make_unique<QThread>()),
      context_(std::make_unique<QObject>()),
      queue_({
          .make_engine = []() -> std::unique_ptr<speech::Engine> {
              auto engine = std::make_unique<QtEngine>();
              if (!engine->usable()) return nullptr;
              return engine;
          },
          .post = [this](std::function<void()> job) { post(std::move(job)); },
          .on_known = std::move(on_known),
          .retry_after = retry_after,
      }) {
    context_->moveToThread(thread_.get());
}

Speaker::~Speaker() { shut_down(); }

void Speaker::post(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    if (shut_) return;
    if (!thread_->isRunning()) thread_->start();
    QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

void Speaker::shut_down() {
    queue_.close();
    const std::lock_guard lock(mutex_);
    if (shut_) return;
    shut_ = true;
    if (!thread_->isRunning()) return;
    // After the engine's end, which close() posted before.
    QMetaObject::invokeMethod(context_.get(), [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    if (thread_->wait(QDeadlineTimer(shut_down_ms))) return;
    static_cast<void>(thread_.release());
    static_cast<void>(context_.release());
}

}  // namespace quillory::shell
