#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "channel/frame_channel.hpp"

namespace quillory::shell {

// The resident program's side of the window process: started when a window is asked for,
// spoken to over a private local channel (in the same private folder as the single-instance
// socket, so only this user's processes can reach it), and let go of when it ends. Lives on
// the event-loop thread.
// An answer as the channel would have carried it: its bytes borrowed, never copied, however
// large (an export's), for as long as the call that hears it was lost.
struct LostAnswer {
    bool ok;
    QByteArray json;
};

class WindowProcess final : public QObject {
    Q_OBJECT
public:
    // What the user is told when no page can say it: a notification's title and body, and what
    // its Open does when it has one.
    using Tell = std::function<void(const QString& title, const QString& body, std::function<void()> on_open)>;

    // `program`: the window program; `channel_path`: where it finds us; `grace_ms`: how long it
    // stays once no window is shown; `tell`: a window that cannot be shown, an import whose
    // page has gone, a window process that crashed.
    WindowProcess(QString program, QString channel_path, int grace_ms, Tell tell);
    ~WindowProcess() override;

    // Listens on the channel; fails when nothing can listen there.
    Result<void> listen();
    void set_dispatcher(const Dispatcher* dispatcher) { dispatcher_ = dispatcher; }
    // The pages' command on what became of changes whose page went with its window process:
    // "take_undelivered_answers" answers those kept, oldest first, and forgets them.
    void add_commands(Dispatcher& dispatcher);

    // The main window, started first when there is no window process. Kept until a window
    // process has carried it out: one that ends first (its grace ran out as it came, or it
    // died) leaves it to a new one, once; the user is told of a window that still cannot be
    // shown.
    void show();
    // The main window on a word, kept as show() is, then until the page can take it.
    void open_word(const WordLink& link);
    // To every page, when a window process is running; nothing is kept for later.
    void send_event(const QString& event, const QString& payload_json);
    // Ends the window process with the program.
    void quit();

    [[nodiscard]] bool running() const { return process_ != nullptr; }

signals:
    // The main page asked to end the program.
    void quit_asked();

private:
    // What a page is told of an answer it never saw; never its arguments or its value, so
    // nothing of a sign-in's password or account is kept.
    struct Kept {
        QString command;
        bool ok = false;
        QString error;  // empty when it succeeded, and for a sign-in
    };

    // A Show or OpenWord until a window process says it was taken.
    struct Asked {
        Frame frame;
        int sent = 0;          // to how many window processes
        bool on_way = false;   // sent to the one running now
    };

    void start();
    void accept();
    void ended(QProcess* process, const QString& why, bool unasked);
    // A window process that died without being asked to: said once a minute at most.
    void tell_crash(const QString& why);
    void received(const QPointer<FrameChannel>& from, const Frame& frame);
    void ask(Frame frame);
    void deliver(Asked& asked);
    // An answer whose page went with its window process.
    void undelivered(const QString& command, const QByteArray& args_json, const LostAnswer& answer);
    // The notice of an import whose window went, once its arguments were read off the event loop.
    void tell_import(const LostAnswer& answer);
    void cannot_show(const QString& why);
    // One the page would want to hear of, kept for the next main page.
    void keep(const QString& command, const LostAnswer& answer);
    [[nodiscard]] std::string take_kept();

    QString program_;
    QString channel_path_;
    int grace_ms_;
    Tell tell_;
    const Dispatcher* dispatcher_ = nullptr;
    std::shared_ptr<void> channel_name_;  // held before server_ listens, let go after it closes
    QLocalServer server_;
    QPointer<QProcess> process_;
    bool reached_ = false;  // the running window process has connected
    QPointer<FrameChannel> channel_;
    std::vector<Asked> asked_;  // oldest first
    std::deque<Kept> kept_;     // oldest first, the last few only
    quint64 next_asked_ = 1;
    // The running window process was told to end: its end is no surprise.
    bool ending_ = false;
    std::optional<std::chrono::steady_clock::time_point> crash_told_;
};

// A page's command from `channel`: dispatched, with its answer sent back on the channel from the
// thread `context` lives on (the event loop's), however far away it was answered; `lost` hears of
// an answer whose channel had gone by then. A name that is no command is answered at once.
void serve_invoke(const Dispatcher* dispatcher, const QPointer<FrameChannel>& channel, const Frame& frame,
                  QObject* context, std::function<void(const LostAnswer&)> lost = {});

}  // namespace quillory::shell
