#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "channel/translations.hpp"
#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "core/result.hpp"
#include "core/state_registry.hpp"
#include "resident/notifier.hpp"
#include "resident/reminder_window.hpp"
#include "resident/tray_watch.hpp"
#include "resident/window_process.hpp"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quillory::shell {

// The resident program as the core sees it: the tray, notifications, events to the pages,
// managed state and the background task pool. Its windows live in a window process of their
// own, started when one is asked for. Lives on the event-loop thread for the whole run.
class Shell final : public QObject {
    Q_OBJECT
public:
    // `window_program`: the program that shows the windows; `channel_path`: where it finds us;
    // `window_grace_ms`: how long it stays once no window is shown; `speech_retry`: how long a
    // missing speech service is left alone before it is looked for again.
    Shell(std::unique_ptr<Notifier> notifier, QString window_program, QString channel_path, int window_grace_ms,
          std::chrono::steady_clock::duration speech_retry);
    ~Shell() override;

    // Listens for the window process; before any window is asked for.
    Result<void> listen_for_windows() { return windows_.listen(); }

    void show_main_window();
    // A reminder clicked: the main window, told which word to show.
    void open_word(const WordLink& link);
    // Closes the cards still on screen, then ends the event loop with `status`.
    void quit(int status);
    // A reminder no notification could show, in the program's own window.
    void show_reminder_window(const Card& card, std::function<void(const std::string&)> on_action,
                              std::chrono::steady_clock::duration lasting);

    // A start that cannot go on, said where the learner looks: a dialog, or a notification
    // where no window can be shown. Returns once the dialog is closed or the notification
    // handed over. `word_book`: the word book could not be opened; `reason` says why and what
    // to do, in the core's words.
    void tell_start_failure(bool word_book, const std::string& reason);

    // Speaks the user's choice of language, or the system's when null: the tray's words at
    // once, and the next reminder's.
    void use_language(const std::optional<std::string>& chosen);
    [[nodiscard]] const Translations& translations() const { return *translations_; }

    // The icon docks now, or once the desktop has a notification area: the program runs
    // without one, shown from the applications menu.
    void build_tray();
    // The pages' commands on the tray: whether the main page should say that this desktop
    // shows no tray icons, and that it has been said.
    void add_tray_commands(Dispatcher& dispatcher);
    // The pages' command on answers their window process died before it could take.
    void add_window_commands(Dispatcher& dispatcher) { windows_.add_commands(dispatcher); }

    // To every page, from any thread; dropped while no window process runs.
    void broadcast(const QString& event, const QString& payload_json);

    [[nodiscard]] const std::shared_ptr<StateRegistry>& states() const { return states_; }
    [[nodiscard]] const std::shared_ptr<Desktop>& desktop() const { return desktop_; }
    // `run_in_order`: the command thread the dispatcher hands its immediate commands to; the
    // answers given on notifications go there too, so the event loop never waits for the store.
    void set_dispatcher(std::shared_ptr<const Dispatcher> dispatcher, InOrderRunner run_in_order);

    [[nodiscard]] const Dispatcher* dispatcher() const { return dispatcher_.get(); }
    [[nodiscard]] const QMenu* tray_menu() const { return tray_menu_.get(); }

private:
    void dock_tray();
    void retranslate();
    static QString notification_notice();

    std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
    // Shared with the reminder's words, which a reminder on its way may still read.
    std::shared_ptr<Translations> translations_ = std::make_shared<Translations>();
    Notifier* notifier_;  // owned by desktop_, which outlives the tray
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<const Dispatcher> dispatcher_;
    WindowProcess windows_;
    ReminderWindows reminder_windows_;
    std::unique_ptr<QMenu> tray_menu_;
    QAction* open_action_ = nullptr;  // owned by tray_menu_
    QAction* quit_action_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // Until the icon is made: it waits for a notification area.
    std::unique_ptr<TrayWatch> tray_watch_;
    // This run found no notification area and the main page has yet to say so.
    bool tray_notice_ = false;
};

}  // namespace quillory::shell
