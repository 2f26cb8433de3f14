#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

namespace quillory::shell {

class Bridge;
class WindowHost;

// A page that stays on the program's own origin: every other navigation is refused and
// no page may open windows of its own.
class GuardedPage final : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// One top-level window showing one page, with its own bridge and web channel.
class WebWindow final : public QWebEngineView {
    Q_OBJECT
public:
    WebWindow(WindowHost& host, const QString& label, const QString& path);

    [[nodiscard]] const QString& label() const { return label_; }
    [[nodiscard]] Bridge* bridge() const { return bridge_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Hides the main window once its page lets it: a page with changes not yet saved asks the
    // learner first and is asked again until the answer is in.
    void hide_when_the_page_lets(bool asked_before);

    WindowHost& host_;
    QString label_;
    Bridge* bridge_;
};

}  // namespace quillory::shell
