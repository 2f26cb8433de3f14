#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "core/desktop.hpp"
#include "core/result.hpp"

namespace quillory::shell {

// The system's speech service (speech-dispatcher on Linux, the Windows voices on Windows) as
// the core asks for it. Its engine is loaded at the first use, not at start: most sessions
// never speak, and the resident program stays small. Used on its own thread only.
class Speaker final : public QObject {
    Q_OBJECT
public:
    Speaker();
    ~Speaker() override;

    Result<std::vector<Voice>> voices();
    // `voice` null: the voice of the user's own language.
    Result<void> speak(const std::string& text, const Voice* voice);
    void stop();

private:
    struct Engine;
    // The engine with its voices, made once; null when the system has no speech service.
    Engine* engine();

    std::unique_ptr<Engine> engine_;
    bool tried_ = false;
};

}  // namespace quillory::shell
