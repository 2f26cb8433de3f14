#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "core/result.hpp"
#include "core/state_registry.hpp"
#include "shell/color_scheme.hpp"
#include "shell/notifier.hpp"

class QMenu;
class QSystemTrayIcon;
class QWebEngineProfile;

namespace quillory::shell {

class WebWindow;

struct WindowOptions {
    QString label;
    QString path;  // a path on the pages' origin, e.g. "/about.html"
    QString title;
    QSize size;
    bool resizable = true;
    bool center = false;
    bool shown = true;  // false: made hidden, shown later (a start at sign-in)
};

// The running application as the core and the pages see it: windows by label, the tray,
// events to pages, managed state and the background task pool. Lives on the event-loop
// thread for the whole run.
class Shell final : public QObject {
    Q_OBJECT
public:
    using LinkOpener = std::function<bool(const QUrl&)>;

    Shell(std::unique_ptr<Notifier> notifier, LinkOpener open_link);
    ~Shell() override;

    // Windows.
    [[nodiscard]] WebWindow* window(const QString& label) const;
    Result<WebWindow*> create_window(const WindowOptions& options);
    void show_main_window();
    // A reminder clicked: the main window, told which word to show.
    void open_word(const WordLink& link);
    void forget_window(const QString& label);

    // Ending: once quitting, the main window no longer turns a close into a hide.
    [[nodiscard]] bool quitting() const { return quitting_; }
    void quit(int status);

    Result<void> build_tray();
    // Only e-mail, telephone and web addresses are handed to the browser.
    Result<void> open_url(const QUrl& url);

    // To every page, from any thread.
    void broadcast(const QString& event, const QString& payload_json);

    // The desktop's light or dark preference; nothing when it does not say.
    [[nodiscard]] std::optional<bool> color_scheme() const { return color_scheme_->dark(); }

    [[nodiscard]] const std::shared_ptr<StateRegistry>& states() const { return states_; }
    [[nodiscard]] const std::shared_ptr<Desktop>& desktop() const { return desktop_; }
    void set_dispatcher(std::shared_ptr<const Dispatcher> dispatcher) { dispatcher_ = std::move(dispatcher); }
    [[nodiscard]] const Dispatcher* dispatcher() const { return dispatcher_.get(); }

    [[nodiscard]] QWebEngineProfile& profile() const { return *profile_; }

private:
    std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
    Notifier* notifier_;  // owned by desktop_, which outlives the tray
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<const Dispatcher> dispatcher_;
    LinkOpener open_link_;
    std::map<QString, QPointer<WebWindow>> windows_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<ColorScheme> color_scheme_;
    std::unique_ptr<QMenu> tray_menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool quitting_ = false;
};

}  // namespace quillory::shell
