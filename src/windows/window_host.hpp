#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "channel/translations.hpp"
#include "core/result.hpp"
#include "windows/color_scheme.hpp"
#include "channel/frame_channel.hpp"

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
    // Comes back with the size and place it had when it was last hidden or the program ended.
    bool remembered = false;
};

// The window process: the windows by label, their web engine, and the channel to the resident
// program that answers the pages' commands and sends the events. It ends a while after its
// last window is closed, returning the web engine's memory to the system, and at once when
// the resident program goes. Lives on the event-loop thread for the whole run.
class WindowHost final : public QObject {
    Q_OBJECT
public:
    using LinkOpener = std::function<bool(const QUrl&)>;
    using Responder = std::function<void(bool ok, const QString& json)>;

    // `grace_ms`: how long the process stays once no window is shown.
    WindowHost(FrameChannel& channel, LinkOpener open_link, int grace_ms);
    ~WindowHost() override;

    // Windows.
    [[nodiscard]] WebWindow* window(const QString& label) const;
    Result<WebWindow*> create_window(const WindowOptions& options);
    void show_main_window();
    void forget_window(const QString& label);
    // A window was shown or hidden: with none left on screen the process ends after its grace.
    void windows_changed();
    // Keeps a remembered window's size and place while it is on screen (about to be hidden).
    void remember_place(const QString& label);

    [[nodiscard]] bool quitting() const { return quitting_; }
    void quit(int status);

    // Asks the resident program to end, and this process with it.
    Result<void> quit_program();
    // A page's command, answered by the resident program.
    void invoke(const QString& name, const QString& args_json, Responder respond);
    // A page has a handler for `event`; an open-word waiting for the main page goes now.
    void page_listens(const QString& label, const QString& event);

    // Only e-mail, telephone and web addresses are handed to the browser.
    Result<void> open_url(const QUrl& url);
    // The system's file dialog over the window `label`, for a flashcard deck: the chosen path,
    // or an empty text when the user cancelled. The file itself never reaches the page.
    QString choose_deck_file(const QString& label);
    // The system's folder dialog over the window `label`: the folder chosen, or empty.
    QString choose_sync_folder(const QString& label);
    void broadcast(const QString& event, const QString& payload_json);
    [[nodiscard]] std::optional<bool> color_scheme() const { return color_scheme_->dark(); }
    [[nodiscard]] QWebEngineProfile& profile() const { return *profile_; }

private:
    void received(const Frame& frame);
    // The language the resident program speaks, asked for again whenever the preferences change.
    void follow_language();
    [[nodiscard]] static QString translated_title(const QString& title);
    void open_word(const QString& payload_json);
    void deliver_open_word();

    FrameChannel& channel_;
    LinkOpener open_link_;
    std::map<QString, QPointer<WebWindow>> windows_;
    std::map<QString, QString> titles_;  // as the pages gave them, by label
    Translations translations_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<ColorScheme> color_scheme_;
    std::map<quint64, Responder> waiting_;
    quint64 next_id_ = 1;
    // A reminder clicked before the main page listens for it is kept until it does.
    std::optional<QString> pending_open_word_;
    std::set<QString> remembered_;  // labels of the windows whose place is kept
    QTimer grace_;
    bool quitting_ = false;
};

}  // namespace quillory::shell
