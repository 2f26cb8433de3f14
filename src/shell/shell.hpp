#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "core/result.hpp"
#include "core/state_registry.hpp"
#include "shell/notifier.hpp"
#include "shell/window_process.hpp"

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
    // `window_grace_ms`: how long it stays once no window is shown.
    Shell(std::unique_ptr<Notifier> notifier, QString window_program, QString channel_path, int window_grace_ms);
    ~Shell() override;

    // Listens for the window process; before any window is asked for.
    Result<void> listen_for_windows() { return windows_.listen(); }

    void show_main_window();
    // A reminder clicked: the main window, told which word to show.
    void open_word(const WordLink& link);
    void quit(int status);

    Result<void> build_tray();

    // To every page, from any thread; dropped while no window process runs.
    void broadcast(const QString& event, const QString& payload_json);

    [[nodiscard]] const std::shared_ptr<StateRegistry>& states() const { return states_; }
    [[nodiscard]] const std::shared_ptr<Desktop>& desktop() const { return desktop_; }
    // `run_in_order`: the command thread the dispatcher hands its immediate commands to; the
    // answers given on notifications go there too, so the event loop never waits for the store.
    void set_dispatcher(std::shared_ptr<const Dispatcher> dispatcher, InOrderRunner run_in_order);

    [[nodiscard]] const Dispatcher* dispatcher() const { return dispatcher_.get(); }

private:
    std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
    Notifier* notifier_;  // owned by desktop_, which outlives the tray
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<const Dispatcher> dispatcher_;
    WindowProcess windows_;
    std::unique_ptr<QMenu> tray_menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace quillory::shell
