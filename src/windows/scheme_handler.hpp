#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace quillory::shell {

// Serves the pages compiled into the program.
class PagesSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace quillory::shell
