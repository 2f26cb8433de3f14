#include "shell/window_process.hpp"

#include <cstdio>

#include <QLocalSocket>
#include <QTimer>

#include "core/json.hpp"
#include "platform/memory.hpp"
#include "shell/local_name.hpp"

namespace quillory::shell {

WindowProcess::WindowProcess(QString program, QString channel_path, int grace_ms)
    : program_(std::move(program)), channel_path_(std::move(channel_path)), grace_ms_(grace_ms) {
    connect(&server_, &QLocalServer::newConnection, this, &WindowProcess::accept);
}

WindowProcess::~WindowProcess() {
    quit();
    // Told to end, it ends on its own; only one that does not is killed.
    if (QProcess* process = process_) {
        if (channel_) channel_->flush();
        // Its end is announced from inside the wait, which lets go of process_.
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

Result<void> WindowProcess::listen() {
    // Only this user's processes reach the private folder; a socket left by a crash goes.
    QLocalServer::removeServer(channel_path_);
    auto name = hold_server_name(channel_path_);
    if (!name) return fail(name.error());
    channel_name_ = std::move(*name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(channel_path_)) {
        return fail("cannot listen on " + channel_path_.toStdString() + ": " + server_.errorString().toStdString());
    }
    return {};
}

void WindowProcess::start() {
    if (process_) return;
    auto* process = new QProcess(this);  // NOLINT: owned by this object, deleted when it ends
    process->setProgram(program_);
    process->setArguments(
        {QStringLiteral("--channel"), channel_path_, QStringLiteral("--grace-ms"), QString::number(grace_ms_)});
    // Its messages are the program's own.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::finished, this, [this, process] {
        // A window process that ended (or died) leaves the program running; the next window
        // asked for starts a new one.
        if (process_ == process) {
            process_ = nullptr;
            pending_.clear();
        }
        process->deleteLater();
        // What the channel and its pages' answers took goes back to the system.
        QTimer::singleShot(0, this, [] { platform::release_free_memory(); });
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        std::fprintf(stderr, "quillory: the window program %s did not start: %s\n", qPrintable(program_),
                     qPrintable(process->errorString()));
        if (process_ == process) {
            process_ = nullptr;
            pending_.clear();
        }
        process->deleteLater();
    });
    process_ = process;
    process->start();
}

void WindowProcess::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // One window process at a time: the one we started and are waiting for.
        if (channel_ && channel_->connected()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* channel = new FrameChannel(socket, socket);  // NOLINT: owned by the socket
        socket->setParent(this);
        connect(channel, &FrameChannel::received, this, &WindowProcess::received);
        connect(channel, &FrameChannel::closed, socket, &QObject::deleteLater);
        channel_ = channel;
        for (const Frame& frame : std::exchange(pending_, {})) channel->send(frame);
    }
}

void WindowProcess::send(const Frame& frame) {
    if (channel_ && channel_->connected()) {
        channel_->send(frame);
        return;
    }
    pending_.push_back(frame);
    start();
}

void WindowProcess::show() { send({FrameKind::Show, 0, false, {}, {}}); }

void WindowProcess::open_word(const WordLink& link) {
    send({FrameKind::OpenWord, 0, false, {},
          QStringLiteral(R"({"topicId":%1,"wordId":%2})").arg(link.topic_id).arg(link.word_id).toUtf8()});
}

void WindowProcess::send_event(const QString& event, const QString& payload_json) {
    if (channel_ && channel_->connected()) channel_->send({FrameKind::Event, 0, false, event, payload_json.toUtf8()});
}

void WindowProcess::quit() {
    if (channel_ && channel_->connected()) channel_->send({FrameKind::Quit, 0, false, {}, {}});
    pending_.clear();
}

void WindowProcess::received(const Frame& frame) {
    if (frame.kind != FrameKind::Invoke) return;
    serve_invoke(dispatcher_, channel_, frame, this);
}

void serve_invoke(const Dispatcher* dispatcher, const QPointer<FrameChannel>& channel, const Frame& frame,
                  QObject* context) {
    const quint64 id = frame.id;
    // Answers come from the command thread or a pool thread: the answer's bytes are made there,
    // and only the sending is handed back to the channel's thread.
    Responder respond = [context = QPointer<QObject>(context), channel, id](Answer answer) {
        if (!context) return;
        QMetaObject::invokeMethod(
            context,
            [channel, id, ok = answer.ok, json = QByteArray::fromStdString(answer.json)] {
                if (channel) channel->send({FrameKind::Answer, id, ok, {}, json});
            },
            Qt::QueuedConnection);
    };
    if (dispatcher == nullptr ||
        !dispatcher->dispatch(frame.name.toStdString(), frame.json.toStdString(), std::move(respond))) {
        if (channel) {
            const std::string text = to_json_text(Json("command " + frame.name.toStdString() + " not found"));
            channel->send({FrameKind::Answer, id, false, {}, QByteArray::fromStdString(text)});
        }
    }
}

}  // namespace quillory::shell
