#pragma once

#include <memory>
#include <vector>

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "shell/frame_channel.hpp"

namespace quillory::shell {

// The resident program's side of the window process: started when a window is asked for,
// spoken to over a private local channel (in the same private folder as the single-instance
// socket, so only this user's processes can reach it), and let go of when it ends. Lives on
// the event-loop thread.
class WindowProcess final : public QObject {
    Q_OBJECT
public:
    // `program`: the window program; `channel_path`: where it finds us; `grace_ms`: how long it
    // stays once no window is shown.
    WindowProcess(QString program, QString channel_path, int grace_ms);
    ~WindowProcess() override;

    // Listens on the channel; fails when nothing can listen there.
    Result<void> listen();
    void set_dispatcher(const Dispatcher* dispatcher) { dispatcher_ = dispatcher; }

    // The main window, started first when there is no window process.
    void show();
    // The main window on a word; kept until the page can take it.
    void open_word(const WordLink& link);
    // To every page, when a window process is running; nothing is kept for later.
    void send_event(const QString& event, const QString& payload_json);
    // Ends the window process with the program.
    void quit();

    [[nodiscard]] bool running() const { return process_ != nullptr; }

private:
    void start();
    void accept();
    void received(const Frame& frame);
    void send(const Frame& frame);

    QString program_;
    QString channel_path_;
    int grace_ms_;
    const Dispatcher* dispatcher_ = nullptr;
    std::shared_ptr<void> channel_name_;  // held before server_ listens, let go after it closes
    QLocalServer server_;
    QPointer<QProcess> process_;
    QPointer<FrameChannel> channel_;
    // Said before the window process connected; sent once it has.
    std::vector<Frame> pending_;
};

// A page's command from `channel`: dispatched, with its answer sent back on the channel from the
// thread `context` lives on (the event loop's), however far away it was answered; a name that is
// no command is answered at once.
void serve_invoke(const Dispatcher* dispatcher, const QPointer<FrameChannel>& channel, const Frame& frame,
                  QObject* context);

}  // namespace quillory::shell
